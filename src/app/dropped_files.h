// The local files the user dropped on a window during this run. They are the only files a page
// may have the shell read and upload: a page, or script that got into one, cannot name any
// other path (a key file, /proc/self/environ) and have it sent away.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velunor::app {

class DroppedFiles {
public:
    void add(const std::vector<std::string>& paths) {
        std::lock_guard lock(mutex_);
        paths_.insert(paths.begin(), paths.end());
    }

    // Exactly as delivered: the page gets the paths as the drop gave them.
    bool contains(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return paths_.contains(path);
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace velunor::app

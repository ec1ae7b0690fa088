/*
 * Runs all tests with one loopback service, which GoogleTest owns and deletes.
 */
#include <gtest/gtest.h>

#include "loopback_service.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new velunor::testing::LoopbackService);
    return RUN_ALL_TESTS();
}

// A test of the real program against a substitute service of its own, signed in through the form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "service_process.h"
#include "webdriver.h"

namespace velunor::e2e {

// Signs in as the demo account, pointing the program at `url` through the sign-in screen's
// advanced address field.
inline void sign_in_through_form(WebDriver& driver, const std::string& url) {
    driver.click_element("//button[normalize-space()='Configurações avançadas']");
    driver.type_into("input[type=url]", url);
    driver.type_into("input[type=email]", "demo@velunor.com.br");
    driver.type_into("input[type=password]", "velunor-demo");
    driver.click_element("button[type=submit]");
}

class SignedInTest : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
    }

    void sign_in() { sign_in_through_form(driver_, service_.url()); }

    ServiceProcess service_{VELUNOR_DEVSERVICE};
    WebDriver driver_;
};

}  // namespace velunor::e2e

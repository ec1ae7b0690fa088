// A test of the real program against a substitute service of its own, signed in through the form.
#pragma once

#include <gtest/gtest.h>

#include "service_process.h"
#include "webdriver.h"

namespace velunor::e2e {

class SignedInTest : public testing::Test {
protected:
    void SetUp() override {
        driver_.start_program(VELUNOR_BINARY);
        driver_.switch_to_label("main");
    }

    // Signs in as the demo account, pointing the program at this test's service through the
    // sign-in screen's advanced address field.
    void sign_in() {
        driver_.click_element("//button[normalize-space()='Configurações avançadas']");
        driver_.type_into("input[type=url]", service_.url());
        driver_.type_into("input[type=email]", "demo@velunor.com.br");
        driver_.type_into("input[type=password]", "velunor-demo");
        driver_.click_element("button[type=submit]");
    }

    ServiceProcess service_{VELUNOR_DEVSERVICE};
    WebDriver driver_;
};

}  // namespace velunor::e2e

// Logging in against the reference service: remembered credentials, wrong
// passwords, forced changes, and a service that cannot be trusted or reached.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/service_settings.h"
#include "proofing/proofer_login.h"
#include "proofing/proofing_settings.h"
#include "scripted_dialogs.h"
#include "service_fixture.h"
#include "support/logs.h"
#include "support/registry.h"
#include "testsupport/tls_files.h"

using namespace qm;
using namespace qm::proofing;
using test::ServiceFixture;

namespace {

// Members are built in declaration order, so login is built last, after the client, dialogs and
// prompt that it holds references to.
class LoginTest : public ::testing::Test {
protected:
    ServiceFixture service;
    ProofingClient client;
    test::ScriptedLoginDialogs dialogs;
    test::RecordingPrompt prompt;
    ProoferLogin login{client, dialogs, prompt};
};

}  // namespace

TEST_F(LoginTest, RememberedCredentialsLogInWithoutAsking)
{
    // One scripted entry with remember ticked: the first log-in asks once and stores the
    // credentials.
    dialogs.logins.push_back(LoginEntry{ServiceFixture::kProofer, ServiceFixture::kProoferPassword, true});
    ASSERT_TRUE(login.logInInteractively(AccountType::Proofer));
    EXPECT_EQ(dialogs.loginsAsked, 1);

    // A second run of the program: the remembered values are accepted at once.
    ProofingClient fresh;
    ProoferLogin again{fresh, dialogs, prompt};
    ASSERT_TRUE(again.logInInteractively(AccountType::Proofer));
    EXPECT_EQ(dialogs.loginsAsked, 1);
    EXPECT_EQ(fresh.credentials().password, ServiceFixture::kProoferPassword);
    EXPECT_TRUE(prompt.all.empty());
}

TEST_F(LoginTest, WrongPasswordForgetsTheRememberedOneAndAsksAgain)
{
    // The stored wrong password is tried first and refused, which shows one "Error authenticating"
    // message. The scripted entry then supplies the right password with remember unticked.
    rememberCredentials(Credentials{ServiceFixture::kProofer, "wrong password"}, true);
    dialogs.logins.push_back(LoginEntry{ServiceFixture::kProofer, ServiceFixture::kProoferPassword, false});
    ASSERT_TRUE(login.logInInteractively(AccountType::Proofer));
    ASSERT_EQ(prompt.all.size(), 1u);
    EXPECT_TRUE(prompt.all[0].starts_with("Error authenticating:\r\n")) << prompt.all[0];
    // The retry waited for the user, offering the name but not the refused password.
    EXPECT_EQ(dialogs.loginsAsked, 1);
    EXPECT_EQ(dialogs.lastLoginPrefill.user, ServiceFixture::kProofer);
    EXPECT_EQ(dialogs.lastLoginPrefill.password, "");
    EXPECT_EQ(ReadRegistryValue(usernameSetting()), "");  // not ticked: nothing remembered

    // Cancel ends the command.
    client.setCredentials({"jane", "bad"});
    EXPECT_FALSE(login.logInInteractively(AccountType::Customer));
}

TEST_F(LoginTest, ForcedChangeChecksTheRulesThenLogsIn)
{
    // With the forced-change flag set, the three scripted changes are used in order. The first
    // fails because the repeat differs, the second fails the password rules, and the third is
    // accepted. Each leaves its user and old password empty, so the prefilled ones are used.
    ASSERT_TRUE(service.store().setMustChange(service::AccountKind::Proofer, ServiceFixture::kProofer, true));
    client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword});
    dialogs.changes.push_back(PasswordChangeEntry{{}, {}, "n3w&pass", "n3w&pas"});
    dialogs.changes.push_back(PasswordChangeEntry{{}, {}, "Secret", "Secret"});
    dialogs.changes.push_back(PasswordChangeEntry{{}, {}, "n3w&pass word", "n3w&pass word"});
    ASSERT_TRUE(login.authenticate(AccountType::Proofer));
    EXPECT_EQ(dialogs.lastChangePrefill.user, ServiceFixture::kProofer);
    ASSERT_EQ(prompt.all.size(), 2u);
    EXPECT_EQ(prompt.all[0], "New Password and Repeat do not match!");
    EXPECT_EQ(prompt.all[1], "The password you entered is invalid because: That password is too obvious");
    EXPECT_EQ(client.credentials().password, "n3w&pass word");

    // The service now knows only the new password.
    ProofingClient other;
    other.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword});
    EXPECT_EQ(other.logIn(AccountType::Proofer).answer, LoginAnswer::Refused);
}

TEST_F(LoginTest, CancelledForcedChangeIsRefused)
{
    // No change entry is scripted, so the change dialog is cancelled and authenticate fails after
    // one message.
    ASSERT_TRUE(service.store().setMustChange(service::AccountKind::Customer, ServiceFixture::kCustomer, true));
    client.setCredentials({ServiceFixture::kCustomer, ServiceFixture::kCustomerPassword});
    EXPECT_FALSE(login.authenticate(AccountType::Customer));
    ASSERT_EQ(prompt.all.size(), 1u);
    EXPECT_EQ(prompt.all[0], "You must change your password.");
}

TEST_F(LoginTest, UntrustedOrAbsentServiceIsToldPlainly)
{
    client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword});
    // Trusting a different authority makes the service's certificate fail verification, and the
    // message has to say so.
    WriteRegistryValue(net::serviceCAFileSetting(), test::sharedTlsFiles().otherCaFile().string());
    EXPECT_FALSE(login.authenticate(AccountType::Proofer));
    ASSERT_EQ(prompt.all.size(), 1u);
    EXPECT_NE(prompt.all[0].find("certificate is not trusted"), std::string::npos) << prompt.all[0];

    // With the right authority restored, the host is moved to loopback port 1, which the test
    // expects to be unreachable.
    WriteRegistryValue(net::serviceCAFileSetting(), test::sharedTlsFiles().caFile().string());
    net::setServiceHost("127.0.0.1:1");
    EXPECT_FALSE(login.authenticate(AccountType::Proofer));
    EXPECT_NE(prompt.all.back().find("cannot be reached"), std::string::npos) << prompt.all.back();
    // Nothing of the password reached a log.
    EXPECT_EQ(test::readText(currentCrashLogPath()).find("pa&ss"), std::string::npos);
}

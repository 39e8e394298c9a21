// The texts of proofing: job answers, ".dat" lines, lists, password rules
// and the remembered password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "proofing/password_rules.h"
#include "proofing/proof_job.h"
#include "proofing/proofing_client.h"
#include "proofing/proofing_settings.h"
#include "proofing/remembered_credentials.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"

using namespace qm;
using namespace qm::proofing;

// A job answer has six colon-separated fields. The expected ProofJob shows the tag losing its
// leading zeros ("0005" becomes "5"). The base name joins order, depo and tag ("7_12_5") and skips
// the segment, while datLine gives segment, length and score.
TEST(ProofJob, AnswersBecomeJobsOrNothing)
{
    auto job = parseJobAnswer("7:12:3:400:88.5:0005\n");
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, (ProofJob{"7", "12", "3", 400, 88.5, "5"}));
    EXPECT_EQ(jobBaseName(*job), "7_12_5");
    EXPECT_EQ(datLine(*job), "3 400 88.5");
    // Scores print with up to eight decimals, and whole numbers print without a fraction: 1/3
    // gives "0.33333333" and 90 gives "90".
    EXPECT_EQ(datLine(ProofJob{"1", "2", "4", 60, 1.0 / 3.0, "9"}), "4 60 0.33333333");
    EXPECT_EQ(datLine(ProofJob{"1", "2", "4", 60, 90, "9"}), "4 60 90");

    // The check is by prefix: any answer that begins with "Nothing" counts, but the shorter
    // "Nothin" does not.
    EXPECT_TRUE(isNothingAnswer("Nothing"));
    EXPECT_TRUE(isNothingAnswer("Nothing available right now"));
    EXPECT_FALSE(isNothingAnswer("Nothin"));
    // A failed transfer or a refusal is no job, and no answer may name files outside the work folder.
    for (std::string bad : {"", "Error: invalid user name or password", "1:2:3:4:5", "../x:2:3:4:5:6",
                            "a/b:2:3:4:5:6", "1:..:3:4:5:6"})
        EXPECT_FALSE(parseJobAnswer(bad)) << bad;
}

TEST(ProofJob, ProofListAndReturnEntries)
{
    // A row needs five space-separated fields: depo, segment, duration, highlight flag and score.
    // "short line" and the empty line are dropped, so four input lines give two rows.
    auto rows = parseProofList("12 3 400 1 88.5\n13 1 60 0 70\nshort line\n\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].depoId, "12");
    EXPECT_EQ(rows[0].segNum, "3");
    EXPECT_EQ(rows[0].duration, 400);
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_FALSE(rows[1].highlighted);
    // The score stays text, so "70" is compared as a string, not as a number.
    EXPECT_EQ(rows[1].score, "70");

    // The comment holds double quotes, an ampersand and a double space, so that formatting and
    // then parsing must give it back unchanged.
    ReturnEntry e{"7", "12", "5", "3", "400", "88.5", "2", "2026-12-12", "10:00", "said \"Bob\" & left  early"};
    auto back = parseReturnEntry(formatReturnEntry(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->baseName(), "7_12_5");
    EXPECT_EQ(back->resultCode, "2");
    EXPECT_EQ(back->comment, "said \"Bob\" & left  early");
    // An entry with only four fields does not parse.
    EXPECT_FALSE(parseReturnEntry("7 12 5 3"));
    // Only known result codes have a word; code "5" maps to an empty string.
    EXPECT_EQ(resultWord("1"), "Complete");
    EXPECT_EQ(resultWord("4"), "NoAction");
    EXPECT_EQ(resultWord("5"), "");
    // For upload, double quotes become single quotes and "&" becomes "%26", while the spaces stay.
    EXPECT_EQ(commentForUpload("said \"Bob\" & left"), "said 'Bob' %26 left");
}

TEST(PasswordRules, CheckNewPassword)
{
    // Each case pairs a new password with the one now held and the exact answer expected; "Pass"
    // means accepted.
    struct Case {
        const char* fresh;
        const char* held;
        const char* expected;
    } cases[] = {
        {"abcde", "old", "Passwords must contain at least 6 characters"},
        {"secre", "old", "Passwords must contain at least 6 characters"},  // length is judged first
        {"SeCrEt", "old", "That password is too obvious"},
        {"PASSWORD", "old", "That password is too obvious"},
        {"mysecret", "old", "Pass"},
        {"password1", "old", "Pass"},
        {"same0ld", "same0ld", "The new password is the same as the old one"},
        {"SAME0LD", "same0ld", "Pass"},
    };
    // The cases show the order of checks: length first, then obvious words in any letter case,
    // then sameness. "mysecret" and "password1" pass, so obviousness is not a substring match.
    // "SAME0LD" passes against "same0ld", so sameness is case-sensitive.
    for (const auto& c : cases)
        EXPECT_EQ(CheckNewPassword(c.fresh, c.held), c.expected) << c.fresh;
}

TEST(RememberedCredentials, PasswordIsEncipheredAndTheFileIsPrivate)
{
    test::IsolatedSettings settings;
    // rc4 applied twice returns the input, so one function both enciphers and deciphers.
    EXPECT_EQ(rc4(rc4("x&y z")), "x&y z");
    // The round trips cover an empty password, the characters '&', space and '=', and three raw
    // bytes starting with NUL. Those three bytes are built with an explicit length so that the NUL
    // does not end the string.
    for (const std::string& password : {std::string(), std::string("pa&ss w0rd=1"), std::string("\0\xff\x80", 3)})
        EXPECT_EQ(decipherPassword(encipherPassword(password)), password);
    // decipherPassword reports failure for "zz" instead of returning text.
    EXPECT_FALSE(decipherPassword("zz"));

    // With remember ticked, the user and password are stored. Neither the stored setting nor the
    // hive file may hold the plain password, and the hive must be readable and writable only by
    // its owner (mode 0600).
    ASSERT_TRUE(rememberCredentials(Credentials{"jane", "pa&ss w0rd=1"}, true));
    std::string stored = ReadRegistryValue(passwordSetting());
    EXPECT_EQ(stored.find("pa&ss"), std::string::npos);
    EXPECT_EQ(rememberedCredentials().password, "pa&ss w0rd=1");
    EXPECT_EQ(rememberedCredentials().user, "jane");
    auto hive = registryHiveFile(passwordSetting());
    EXPECT_EQ(test::readText(hive).find("pa&ss"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Calling again with remember unticked empties both stored values.
    rememberCredentials(Credentials{"jane", "pa&ss w0rd=1"}, false);
    EXPECT_EQ(ReadRegistryValue(usernameSetting()), "");
    EXPECT_EQ(ReadRegistryValue(passwordSetting()), "");
}

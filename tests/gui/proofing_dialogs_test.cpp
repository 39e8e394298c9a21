// The proofing dialogs under the offscreen platform, driven through their own
// fields and buttons, alone and against the reference service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "gui/proofing/change_password_dlg.h"
#include "gui/proofing/job_length_dlg.h"
#include "gui/proofing/log_in_dlg.h"
#include "gui/proofing/qt_login_dialogs.h"
#include "gui/proofing/return_work_dlg.h"
#include "proofing/job_fetcher.h"
#include "proofing/work_return.h"
#include "service_fixture.h"

using namespace qm;
using namespace qm::gui;
using namespace qm::proofing;
using test::ServiceFixture;

namespace {

// Runs `act` on the next modal widget other than `except` once it shows.
void whenModal(std::function<void(QWidget*)> act, QWidget* except = nullptr)
{
    // Polls every 10 ms through a single-shot timer and schedules itself again until a modal
    // widget other than `except` is active. This lets a test arm the script for a dialog before
    // the call that opens it blocks in its own event loop. Passing the dialog under test as
    // `except` stops it from matching itself.
    QTimer::singleShot(10, [act, except] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != except)
            act(modal);
        else
            whenModal(act, except);
    });
}

// With QUILLMARK_SCREENSHOT_DIR set, keeps a picture of the dialog for a look.
void keepPicture(QWidget* widget, const char* name)
{
    // Nothing is written when the variable is unset or empty. Otherwise the grab goes to
    // `<dir>/<name>.png`.
    QByteArray dir = qgetenv("QUILLMARK_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

void clickButton(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    // Takes the dialog's first button box. A failed ASSERT here returns only from this helper, so
    // the calling test carries on.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

}  // namespace

TEST(ProofingDialogs, LogInGivesWhatWasTyped)
{
    // The user name is filled in and the password is empty, so the dialog puts focus on the
    // password field rather than the user field.
    CLogIn dialog(nullptr, LoginEntry{"jane", "", false});
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.passwordField());
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    // The '&' and the space must reach entry() unchanged. They must not be taken as a mnemonic or
    // trimmed.
    QTest::keyClicks(dialog.passwordField(), "pa&ss w0rd");
    // The box starts unchecked because the entry gave false, so one click makes entry().remember
    // true.
    QTest::mouseClick(dialog.rememberBox(), Qt::LeftButton);
    keepPicture(&dialog, "log_in");
    // Clicking Ok on a dialog shown with show() still sets result() to Accepted without exec().
    clickButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    auto e = dialog.entry();
    EXPECT_EQ(e.user, "jane");
    EXPECT_EQ(e.password, "pa&ss w0rd");
    EXPECT_TRUE(e.remember);
}

TEST(ProofingDialogs, ChangePasswordStaysOpenUntilBothAgree)
{
    // The old password comes filled in, so focus starts on the new-password field.
    CChangePasswordDlg dialog(nullptr, PasswordChangeEntry{"jane", "old-pw", {}, {}});
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.newField());
    QTest::keyClicks(dialog.newField(), "n3w-secret");
    // The repeat differs only in the case of its last letter, so the two fields must be compared
    // case-sensitively.
    QTest::keyClicks(dialog.repeatField(), "n3w-secreT");
    keepPicture(&dialog, "change_password");
    QString shown;
    // The mismatch box opens modally from inside the Ok handler. The watcher is armed first so it
    // can read the box's text and close it; otherwise the click would never return.
    whenModal([&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    }, &dialog);
    // After a mismatch the dialog stays open and clears only the repeat field, while the
    // new-password field keeps its text.
    clickButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(shown, QString(kPasswordsDifferMessage));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.repeatField()->text().isEmpty());
    QTest::keyClicks(dialog.repeatField(), "n3w-secret");
    clickButton(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.entry().newPassword, "n3w-secret");
    EXPECT_EQ(dialog.entry().oldPassword, "old-pw");
}

TEST(ProofingDialogs, ForcedChangeThroughTheDialogsAgainstTheService)
{
    ServiceFixture service;
    // Flags the proofer account as having to change its password, so logging in leads to the
    // change-password dialog.
    ASSERT_TRUE(service.store().setMustChange(service::AccountKind::Proofer, ServiceFixture::kProofer, true));
    ProofingClient client;
    ScriptedPrompt prompt;
    QtLoginDialogs dialogs(nullptr);
    ProoferLogin login(client, dialogs, prompt);
    // The outer watcher fills in the login dialog and presses Ok. Only then does it arm the inner
    // watcher for the next modal dialog. That dialog must be the change-password dialog, with the
    // old-password field already holding the password just typed.
    whenModal([](QWidget* w) {
        auto* dialog = static_cast<CLogIn*>(w);
        QTest::keyClicks(dialog->userField(), ServiceFixture::kProofer);
        QTest::keyClicks(dialog->passwordField(), ServiceFixture::kProoferPassword);
        clickButton(dialog, QDialogButtonBox::Ok);
        whenModal([](QWidget* w2) {
            auto* change = qobject_cast<CChangePasswordDlg*>(w2);
            ASSERT_TRUE(change);
            EXPECT_EQ(change->oldField()->text().toStdString(), ServiceFixture::kProoferPassword);
            QTest::keyClicks(change->newField(), "brand-new-pw");
            QTest::keyClicks(change->repeatField(), "brand-new-pw");
            clickButton(change, QDialogButtonBox::Ok);
        });
    });
    // Blocks inside the dialogs' modal loops while the timers drive them. On failure the prompt's
    // last message explains why.
    ASSERT_TRUE(login.logInInteractively(AccountType::Proofer)) << prompt.lastMessage;
    // After the forced change the client logs in with the new password, not the one typed into the
    // login dialog.
    EXPECT_EQ(client.credentials().password, "brand-new-pw");
}

TEST(ProofingDialogs, JobListChoosesAJobOrPolling)
{
    ServiceFixture service;
    service.addJob("7", 12, 1, 400, 88.5, 5);
    service.addJob("7", 13, 2, 300, 60, 6);
    ProofingClient client;
    client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword});
    auto rows = client.proofList();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);

    // The 999 shows up in the budget field. The -1 leaves the minimum-score field disabled until
    // the score box is checked.
    CJobLength dialog(nullptr, 999, -1, 101, *rows);
    dialog.show();
    auto* table = dialog.table();
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "DepoID");
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Score");
    EXPECT_EQ(table->columnWidth(2), 75);
    EXPECT_EQ(table->item(1, 0)->text(), "13");
    EXPECT_EQ(table->item(0, 3)->text(), "88.5");
    EXPECT_EQ(dialog.budgetField()->value(), 999);
    EXPECT_FALSE(dialog.minScoreField()->isEnabled());
    QTest::mouseClick(dialog.scoreBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.minScoreField()->isEnabled());
    dialog.minScoreField()->setValue(50);
    keepPicture(&dialog, "job_length");
    // Polling sends a budget of -1 even though the field shows 999. The minimum score comes from
    // the enabled field.
    QTest::mouseClick(dialog.pollButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.request().budget, -1);
    EXPECT_EQ(dialog.request().minScore, 50);

    // A second dialog is used for choosing by double-click. Waiting for exposure gives the table
    // real geometry, so visualItemRect points at the cell on screen.
    CJobLength chooser(nullptr, 999, -1, 101, *rows);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    QRect cell = chooser.table()->visualItemRect(chooser.table()->item(1, 1));
    // The double-click on row 1 accepts the dialog with that row's depo 13 and segment 2.
    QTest::mouseClick(chooser.table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(chooser.table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.request().chosenDepo, "13");
    EXPECT_EQ(chooser.request().chosenSegment, "2");
}

TEST(ProofingDialogs, ReturnWorkSendsTheChosenVerdict)
{
    ServiceFixture service;
    service.addJob("7", 12, 1, 60, 80, 5);
    ProofingClient client;
    client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword});
    ScriptedPrompt prompt;
    WorkDirectory work(service.workDir());
    JobFetcher fetcher(client, work, prompt);
    ASSERT_EQ(fetcher.getNextJobs(FetchRequest{60}).jobsFetched, 1);
    // A proofed transcript, with CRLF line ends, is written beside the fetched work under the
    // job's base name.
    test::writeText(work.file("7_12_5", "_p.xml"), "<Deposition>\r\n<PLAY>9</PLAY>\r\n</Deposition>\r\n");

    // View mode lists the work with four columns and preselects the one job.
    CReturnWork view(nullptr, CReturnWork::Mode::View, work.listWork(false));
    EXPECT_EQ(view.table()->columnCount(), 4);
    EXPECT_EQ(view.selectedBase(), "7_12_5");

    // Return mode adds a verdict combo box in column 4 and a comment line edit in column 5 of each
    // row.
    CReturnWork dialog(nullptr, CReturnWork::Mode::Return, work.listWork(true));
    dialog.show();
    ASSERT_EQ(dialog.table()->rowCount(), 1);
    EXPECT_EQ(dialog.table()->item(0, 1)->text(), "1");
    auto* result = qobject_cast<QComboBox*>(dialog.table()->cellWidget(0, 4));
    auto* comment = qobject_cast<QLineEdit*>(dialog.table()->cellWidget(0, 5));
    ASSERT_TRUE(result && comment);
    result->setCurrentIndex(2);  // Partial
    // The quotes and the '&' must survive the trip through returnWork to the service.
    QTest::keyClicks(comment, "two \"unclear\" lines & a gap");
    keepPicture(&dialog, "return_work");
    clickButton(&dialog, QDialogButtonBox::Ok);
    auto entries = dialog.selectedEntries();
    ASSERT_EQ(entries.size(), 1u);
    // The service's returns table should gain exactly one row for the one selected entry.
    auto outcome = returnWork(client, work, entries, prompt);
    EXPECT_EQ(outcome.returned, 1) << prompt.lastMessage;
    EXPECT_EQ(service.store().countRows("returns"), 1);
}

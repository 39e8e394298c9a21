/*
 * Answers the core's UserPrompt questions with Qt's standard message boxes, input dialog and file
 * dialogs, all modal over parent_. qtFilter converts the core's pipe-separated filter strings into
 * Qt's filter syntax, and saveFile maps the chosen Qt filter back to a 1-based index in that list.
 * Titles pass through title(), which supplies the program name when empty; locateFile uses its
 * title as given.
 */
#include "gui/qt_user_prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace qm::gui {

QString qtFilter(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // The loop walks name/pattern pairs: "Text|*.txt;*.log|All|*.*||" gives "Text (*.txt
    // *.log);;All (*)". An unpaired trailing part is ignored because each step needs both i and
    // i+1.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // An empty name ends the list, which is how the trailing "||" stops the loop.
        if (parts[i].isEmpty()) break;
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // "*.*" becomes "*" so files without an extension also match.
            if (p == "*.*") p = "*";
        }
        out << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return out.join(";;");
}

namespace {

QString title(const std::string& t) { return QString::fromStdString(t.empty() ? std::string("Quillmark") : t); }

}  // namespace

bool QtUserPrompt::askYesNo(const std::string& t, const std::string& text)
{
    return QMessageBox::question(parent_, title(t), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Answer QtUserPrompt::askYesNoCancel(const std::string& t, const std::string& text)
{
    auto b = QMessageBox::question(parent_, title(t), QString::fromStdString(text),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Any button other than Yes or No counts as Cancel.
    return b == QMessageBox::Yes ? Answer::Yes : b == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void QtUserPrompt::showMessage(const std::string& t, const std::string& text)
{
    // Every message is shown as a warning box.
    QMessageBox::warning(parent_, title(t), QString::fromStdString(text));
}

std::optional<std::filesystem::path> QtUserPrompt::locateFile(const std::string& t, const std::string& filter)
{
    QString path = QFileDialog::getOpenFileName(parent_, QString::fromStdString(t), QString(), qtFilter(filter));
    // Qt reports a cancelled dialog as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

std::optional<std::string> QtUserPrompt::askText(const std::string& t, const std::string& label,
                                                 const std::string& initial)
{
    bool ok = false;
    QString text = QInputDialog::getText(parent_, title(t), QString::fromStdString(label), QLineEdit::Normal,
                                         QString::fromStdString(initial), &ok);
    // ok is false only on cancel; an accepted empty text returns an empty string, not nullopt.
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<std::filesystem::path> QtUserPrompt::saveFile(const std::string& t, const std::string& filter,
                                                            const std::string& proposed, int* filterIndex)
{
    QString qfilter = qtFilter(filter);
    QString selected;
    QString path = QFileDialog::getSaveFileName(parent_, title(t), QString::fromStdString(proposed), qfilter, &selected);
    if (path.isEmpty()) return std::nullopt;
    // Looks the chosen filter up in the same ";;"-joined list qtFilter built, so the second filter
    // gives 2; a filter not found gives indexOf's -1 plus 1, which is 0.
    if (filterIndex) *filterIndex = int(qfilter.split(";;").indexOf(selected)) + 1;
    return std::filesystem::path(path.toStdString());
}

std::optional<std::filesystem::path> QtUserPrompt::openFile(const std::string& t, const std::string& filter,
                                                            const std::string& folder)
{
    // An empty folder leaves the starting directory to Qt.
    QString path = QFileDialog::getOpenFileName(parent_, title(t), QString::fromStdString(folder), qtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

}  // namespace qm::gui

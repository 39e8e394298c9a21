// QuillmarkUpdater: replaces changed program files and restarts Quillmark.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QuillmarkUpdater");
    QMainWindow window;
    window.setWindowTitle("QuillmarkUpdater");
    auto* label = new QLabel("Checking for updates...", &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(400, 150);
    window.show();
    if (int ms = qEnvironmentVariableIntValue("QUILLMARK_QUIT_AFTER_MS"); ms > 0)
        QTimer::singleShot(ms, &app, &QApplication::quit);
    return app.exec();
}

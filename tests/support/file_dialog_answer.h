#pragma once
// Answers the next modal file dialog as a user does: the whole path typed
// into its file name field, then OK. (Selecting the file through the dialog
// leaves that field as it is while it has the focus, which it gets when the
// window is activated: on a busy machine the dialog could be accepted with
// the name it opened with.)

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>

namespace testui {

// Looks for the dialog every 20 ms; the tries only end the looking should no
// dialog ever come (a minute of them), so a slow machine's late dialog is
// still answered.
inline void AnswerNextFileDialog(const std::filesystem::path& path, int triesLeft = 3000)
{
    QTimer::singleShot(20, [path, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            if (triesLeft > 0)
                AnswerNextFileDialog(path, triesLeft - 1);
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            ADD_FAILURE() << "the file dialog has no file name field";
            QMetaObject::invokeMethod(dialog, "reject", Qt::DirectConnection);
            return;
        }
        name->setText(QString::fromStdString(path.string()));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

}  // namespace testui

#pragma once
// Shared by the frame tests: a command poster that records what was posted
// (and whether a posting handler was still running), and a small form.

#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/command_poster.h"
#include "platform/services.h"
#include "ui/toolbox.h"

class RecordingCommandPoster : public CommandPoster {
public:
    RecordingCommandPoster() : m_slot(this) {}
    void PostCommand(int id) override { posted.push_back(id); }
    std::vector<int> posted;

private:
    ScopedService<CommandPoster> m_slot;
};

// Runs deferred deletions, so a form deleted "later" is gone.
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A form with an edit (1001), a close button (1002) that closes the form
// through its host, a picture (the alpha bitmap 166), a generic static
// picture (-1) and, when asked, an F4 shortcut for command 33151.
class TestForm : public utTaskPanelDlg {
public:
    TestForm(BrantolAppToolbox* host, bool withShortcut) : m_host(host)
    {
        if (withShortcut)
            AddAccelerator(115, 33151);
    }

    QLineEdit* edit = nullptr;
    QPushButton* closeButton = nullptr;

protected:
    bool BuildTemplate(int) override
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName("idc_1001");
        closeButton = new QPushButton("Close", this);
        closeButton->setObjectName("idc_1002");
        closeButton->setAutoDefault(false);
        QObject::connect(closeButton, &QPushButton::clicked, this, [this] { m_host->DestroyCurrentForm(); });
        auto* picture = new QLabel(this);
        picture->setObjectName("idc_166");
        QPixmap placeholder(32, 32);
        placeholder.fill(Qt::black);
        picture->setPixmap(placeholder);
        picture->setFixedSize(32, 32);
        auto* generic = new QLabel(this);
        generic->setObjectName("idc_-1");
        generic->setPixmap(placeholder);
        auto* missing = new QLabel(this);
        missing->setObjectName("idc_987");
        missing->setPixmap(placeholder);
        layout->addWidget(edit);
        layout->addWidget(closeButton);
        layout->addWidget(picture);
        layout->addWidget(generic);
        layout->addWidget(missing);
        return true;
    }

private:
    BrantolAppToolbox* m_host;
};

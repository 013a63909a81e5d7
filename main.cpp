#include <QApplication>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/command_dispatcher.h"
#include "app/gui_root.h"
#include "app/main_frame_seam.h"
#include "app/qt_services.h"
#include "platform/crash_handler.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/services.h"
#include "root/composition_root.h"

int main(int argc, char** argv)
{
    // A faulting process starts the program again in this mode, which asks
    // whether to keep the crash report.
    if (utCrashHandler::IsReportMode(argc, argv)) {
        // Without a display nobody can be asked: the report is kept (the
        // question's default answer) and the result goes to standard error.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            HeadlessMessageService messages;
            ScopedService<MessageService> installed(&messages);
            return utCrashHandler::RunReportMode(argc, argv);
        }
        QApplication application(argc, argv);
        QtMessageService messages;
        ScopedService<MessageService> installed(&messages);
        return utCrashHandler::RunReportMode(argc, argv);
    }
    utCrashHandler::Install("DroviaPro");
    QApplication application(argc, argv);

    // The engine's warnings and errors go to standard error; its statistics
    // are for the developer's log only.
    StreamLogSink log(stderr, LogLevel::Warning);
    DesktopServices desktop;
    BrantolApp app;
    ApplicationServiceSet appServices(app);
    CompositionServices services;
    services.log = &log;
    desktop.AddTo(services);
    appServices.AddTo(services);
    CompositionRoot root(services);
    CommandDispatcher dispatcher(app.Router());

    BrantolApp::StartupOptions options;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        options.arguments.push_back(arguments[i].toStdString());
    }
    options.makeFrame = [] { return std::make_unique<MainFrameSeam>(); };
    options.makeTemplate = [&app] {
        return std::make_unique<BrantolCadDocTemplate>(BrantolCadDocHostFor(app));
    };
    if (!app.InitInstance(options)) {
        return 1;
    }
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}

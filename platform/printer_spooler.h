#pragma once
// The printers of the local computer and raw print jobs to them. Machines
// attached as printers receive their machine files this way, unchanged.
// printerSpooler() answers the installed service, or the system's spooler
// (CUPS) when none is installed; tests install a fake sink.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One local printer: its name (the queue) and its driver name. Under CUPS
// the driver name is the printer's make-and-model text.
struct utPrinterInfo {
    std::string name;
    std::string driver;
};

// An opened printer. The calls follow the spooler's order: StartDoc,
// StartPage, Write as often as needed, EndPage, EndDoc, Close. Each answers
// false when the spooler refused the step; a device closed (or destroyed)
// before EndDoc drops the job.
class utPrinterDevice {
public:
    virtual ~utPrinterDevice() = default;
    // One job with the document name and the data type ("RAW": bytes passed
    // to the device as they are).
    virtual bool StartDoc(const std::string& documentName, const std::string& dataType) = 0;
    virtual bool StartPage() = 0;
    virtual bool Write(const void* data, size_t size) = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual bool Close() = 0;
};

class utPrinterSpooler {
public:
    virtual ~utPrinterSpooler() = default;
    // The local printers; none when the spooler cannot be asked.
    virtual std::vector<utPrinterInfo> EnumeratePrinters() = 0;
    // Opens the named printer; null when there is no such printer.
    virtual std::unique_ptr<utPrinterDevice> OpenPrinter(const std::string& name) = 0;
};

// The installed spooler, or the CUPS one.
utPrinterSpooler& printerSpooler();

// The CUPS spooler (the default of printerSpooler()).
utPrinterSpooler& cupsPrinterSpooler();

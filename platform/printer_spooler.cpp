#include "platform/printer_spooler.h"

#include <cups/cups.h>

#include "platform/services.h"

namespace {

// A CUPS destination opened by name. The job is created by StartDoc and its
// one document is streamed between StartPage and EndDoc.
class CupsPrinterDevice : public utPrinterDevice {
public:
    explicit CupsPrinterDevice(cups_dest_t* dest) : m_dest(dest) {}
    ~CupsPrinterDevice() override { Close(); }

    bool StartDoc(const std::string& documentName, const std::string& dataType) override
    {
        if (m_dest == nullptr || m_jobId != 0)
            return false;
        m_documentName = documentName;
        m_format = dataType == "RAW" ? CUPS_FORMAT_RAW : CUPS_FORMAT_AUTO;
        m_jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, m_dest->name, documentName.c_str(), 0, nullptr);
        return m_jobId > 0;
    }
    bool StartPage() override
    {
        if (m_jobId <= 0 || m_streaming)
            return false;
        const http_status_t status = cupsStartDocument(CUPS_HTTP_DEFAULT, m_dest->name, m_jobId,
                                                       m_documentName.c_str(), m_format, 1);
        m_streaming = status == HTTP_STATUS_CONTINUE;
        return m_streaming;
    }
    bool Write(const void* data, size_t size) override
    {
        if (!m_streaming)
            return false;
        return cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) ==
               HTTP_STATUS_CONTINUE;
    }
    bool EndPage() override { return m_streaming; }
    bool EndDoc() override
    {
        if (!m_streaming)
            return false;
        m_streaming = false;
        const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, m_dest->name);
        const bool ok = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (ok)
            m_jobId = 0;  // handed to the spooler
        return ok;
    }
    bool Close() override
    {
        if (m_dest == nullptr)
            return true;
        if (m_jobId > 0) {
            // Closed before the job was finished: the spooler must not print half a file.
            if (m_streaming)
                cupsFinishDocument(CUPS_HTTP_DEFAULT, m_dest->name);
            cupsCancelJob2(CUPS_HTTP_DEFAULT, m_dest->name, m_jobId, 0);
            m_jobId = 0;
            m_streaming = false;
        }
        cupsFreeDests(1, m_dest);
        m_dest = nullptr;
        return true;
    }

private:
    cups_dest_t* m_dest;
    int m_jobId = 0;
    bool m_streaming = false;
    std::string m_documentName;
    const char* m_format = CUPS_FORMAT_RAW;
};

class CupsPrinterSpooler : public utPrinterSpooler {
public:
    std::vector<utPrinterInfo> EnumeratePrinters() override
    {
        std::vector<utPrinterInfo> printers;
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < count; ++i) {
            // Instances ("name/instance") are option sets of one queue, not printers.
            if (dests[i].instance != nullptr || dests[i].name == nullptr)
                continue;
            const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
            printers.push_back({dests[i].name, model != nullptr ? model : ""});
        }
        cupsFreeDests(count, dests);
        return printers;
    }
    std::unique_ptr<utPrinterDevice> OpenPrinter(const std::string& name) override
    {
        if (name.empty())
            return nullptr;
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (dest == nullptr)
            return nullptr;
        return std::make_unique<CupsPrinterDevice>(dest);
    }
};

}  // namespace

utPrinterSpooler& cupsPrinterSpooler()
{
    static CupsPrinterSpooler spooler;
    return spooler;
}

utPrinterSpooler& printerSpooler()
{
    if (utPrinterSpooler* installed = Services<utPrinterSpooler>::get())
        return *installed;
    return cupsPrinterSpooler();
}

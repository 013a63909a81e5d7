#include "platform/printer_list.h"

#include <new>

#include "platform/printer_spooler.h"

utPrinterList::utPrinterList() { Refresh(); }

utPrinterList::~utPrinterList() = default;

void utPrinterList::Refresh()
{
    m_printers.clear();
    try {
        for (utPrinterInfo& printer : printerSpooler().EnumeratePrinters())
            m_printers.emplace(std::move(printer.name), std::move(printer.driver));
    } catch (const std::bad_alloc&) {
        // Out of memory on the way: keep what was listed.
    }
}

bool utPrinterList::FindByDriver(const std::string& driver, std::string& printerName) const
{
    for (const auto& [name, printerDriver] : m_printers) {
        if (printerDriver == driver) {
            printerName = name;
            return true;
        }
    }
    return false;
}

#pragma once
// The printers installed on the local computer with their driver names, so
// that machine output can go to the printer a machine names by its driver.

#include <map>
#include <string>

class utPrinterList {
public:
    // Filled at once (Refresh).
    utPrinterList();
    virtual ~utPrinterList();

    // Empties the map and asks the spooler (platform/printer_spooler.h) for
    // the local printers: printer name to driver name, an empty driver name
    // when the spooler gives none.
    void Refresh();
    // The first printer, in the map's order (by name), whose driver name
    // equals the given one byte for byte; false, output untouched, when
    // none does.
    bool FindByDriver(const std::string& driver, std::string& printerName) const;

    const std::map<std::string, std::string>& Printers() const { return m_printers; }

private:
    std::map<std::string, std::string> m_printers;
};

// The printer list over the spooler's printers.
#include <gtest/gtest.h>

#include "platform/printer_list.h"
#include "platform/printer_spooler.h"
#include "platform/services.h"

namespace {
class ListedPrinters : public utPrinterSpooler {
public:
    explicit ListedPrinters(std::vector<utPrinterInfo> list) : printers(std::move(list)) {}
    std::vector<utPrinterInfo> EnumeratePrinters() override { return printers; }
    std::unique_ptr<utPrinterDevice> OpenPrinter(const std::string&) override { return nullptr; }
    std::vector<utPrinterInfo> printers;
};
}  // namespace

TEST(PrinterList, FindsTheFirstPrinterWithTheExactDriverName)
{
    ListedPrinters spooler({{"zeta", "Acme Router"}, {"alpha", "Acme Router"}, {"plain", ""}, {"laser", "HP LJ"}});
    ScopedService<utPrinterSpooler> install(&spooler);
    utPrinterList list;
    EXPECT_EQ(list.Printers().size(), 4u);
    std::string name = "untouched";
    ASSERT_TRUE(list.FindByDriver("Acme Router", name));
    EXPECT_EQ(name, "alpha");  // first in the map's order
    ASSERT_TRUE(list.FindByDriver("", name));
    EXPECT_EQ(name, "plain");
    name = "untouched";
    EXPECT_FALSE(list.FindByDriver("acme router", name));  // letter case counts
    EXPECT_FALSE(list.FindByDriver("Acme Route", name));
    EXPECT_EQ(name, "untouched");

    spooler.printers.clear();
    list.Refresh();
    EXPECT_TRUE(list.Printers().empty());
    EXPECT_FALSE(list.FindByDriver("HP LJ", name));
}

TEST(PrinterList, SystemSpoolerAnswersWithoutPrinters)
{
    // Whatever this machine has installed, asking must not fail or hang,
    // and an unknown queue does not open.
    utPrinterSpooler& cups = cupsPrinterSpooler();
    for (const utPrinterInfo& printer : cups.EnumeratePrinters())
        EXPECT_FALSE(printer.name.empty());
    EXPECT_EQ(cups.OpenPrinter("brantol-no-such-printer-queue"), nullptr);
    EXPECT_EQ(cups.OpenPrinter(""), nullptr);
}

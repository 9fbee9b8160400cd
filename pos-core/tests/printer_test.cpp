#include <gtest/gtest.h>

#include "printer/printer_target.hpp"

using pos_core::CodePage;
using pos_core::PrinterConfig;
using pos_core::PrinterTarget;

TEST(PrinterTarget, Describe) {
  EXPECT_EQ(PrinterTarget{}.describe(), "Yazıcı yok");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}).describe(), "USB yazıcı /dev/usb/lp0");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Network{"192.168.1.100", 9100}}).describe(),
            "Ağ yazıcısı 192.168.1.100:9100");
  EXPECT_EQ((PrinterTarget{PrinterTarget::Network{"yazici.local", 0}}).describe(),
            "Ağ yazıcısı yazici.local:0");
}

TEST(PrinterTarget, DefaultConfigIsNoPrinterWithCodePage857) {
  const PrinterConfig c;
  EXPECT_TRUE(c.target.is_none());
  EXPECT_EQ(c.code_page, CodePage::PC857);
  EXPECT_EQ(PrinterTarget::Network{}.port, 9100);
  EXPECT_NE(c, (PrinterConfig{PrinterTarget{PrinterTarget::Usb{""}}, CodePage::PC857}));
}

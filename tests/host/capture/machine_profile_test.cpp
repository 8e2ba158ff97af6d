// The recorder's --machine option: every key read, and a malformed list
// refused with a message naming the fault.
#include "host/capture/machine_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(MachineProfile, ParsesEveryKey) {
  std::string error;
  std::optional<pc::MachineProfile> p =
      pc::parseMachineProfile("dcc=0C,dosax=0A14,desqview=1,int2f=null,winax=030a", &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->displayCode, 0x0C);
  EXPECT_EQ(p->dosVersionAx, 0x0A14);
  EXPECT_TRUE(p->desqview);
  EXPECT_FALSE(p->multiplexVectorSet);
  EXPECT_EQ(p->windowsAx, 0x030A);

  p = pc::parseMachineProfile("dcc=none", &error);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->displayCode);

  p = pc::parseMachineProfile("", &error);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->displayCode, 0x08);
  EXPECT_EQ(p->dosVersionAx, 0x1606);
  EXPECT_FALSE(p->desqview);
  EXPECT_TRUE(p->multiplexVectorSet);
  EXPECT_EQ(p->windowsAx, 0x1600);
}

TEST(MachineProfile, RefusesUnknownKeysAndMalformedValuesNamingThem) {
  struct Case {
    const char* list;
    const char* named;
  };
  const Case cases[] = {
      {"vga=1", "vga"},          {"dcc=8", "'8'"},          {"dcc=008", "'008'"},   {"dcc=zz", "'zz'"},
      {"dosax=616", "'616'"},    {"dosax=+616", "'+616'"},  {"winax=16000", "'16000'"},
      {"desqview=2", "'2'"},     {"int2f=on", "'on'"},      {"dcc", "'dcc'"},       {"dcc=08,", "''"},
      {"dcc=08,,winax=1600", "''"},                          {"DCC=08", "DCC"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::parseMachineProfile(c.list, &error)) << c.list;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.list << ": " << error;
  }
}

}  // namespace

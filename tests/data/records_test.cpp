// Field images, CLEAR and key values of the record layouts.
#include "data/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace data;

// Copies n bytes starting at p, so the checks can compare and print a field as a whole vector; p
// must have at least n readable bytes.
std::vector<std::uint8_t> image(const std::uint8_t* p, int n) { return {p, p + n}; }

TEST(Records, FieldImagesAndLimits) {
  // One buffer serves all the cases. Bytes left by an earlier case do no harm, since only the
  // field just written is compared.
  std::vector<std::uint8_t> rec(phn::kRecordLength);
  struct Case {
    Field f;
    std::int64_t v;
    // Packed numbers hold two digits a byte after a leading sign digit, 0 or 8: -50 in four bytes
    // gives 80 00 00 50. Dates are stored low byte first: 36528 is 0x8EB0, hence B0 8E 00 00.
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {phn::BILLAMOUNT, 9999999, {0x09, 0x99, 0x99, 0x99}},   // 99999.99
      {phn::BILLAMOUNT, -9999999, {0x89, 0x99, 0x99, 0x99}},  // -99999.99
      {phn::BILLAMOUNT, -50, {0x80, 0x00, 0x00, 0x50}},       // -0.50
      {phn::CHECKNUM, 99999, {0x09, 0x99, 0x99}},
      {phn::CHECKNUM, -99999, {0x89, 0x99, 0x99}},
      {phn::INVOICE, 8005551234, {0x00, 0x80, 0x05, 0x55, 0x12, 0x34}},  // a 10-digit phone number
      {phn::INVOICE, 99999999999, {0x09, 0x99, 0x99, 0x99, 0x99, 0x99}},
      {phn::BILLDATE, 36528, {0xB0, 0x8E, 0x00, 0x00}},  // 1 January 1901 as a day number
      {phn::PAIDDATE, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    c.f.set_number(rec.data(), c.v);
    // The stored bytes are checked as well as the value read back, because matching mistakes in
    // writing and reading would cancel out in a round trip.
    EXPECT_EQ(image(rec.data() + c.f.offset, c.f.width), c.bytes) << c.f.name << " " << c.v;
    EXPECT_EQ(c.f.number(rec.data()), c.v) << c.f.name;
  }
  std::vector<std::uint8_t> prg(prg::kRecordLength);
  prg::FILESIZE.set_number(prg.data(), 999999999);
  // The offset and width are written out here, so a shift of the field in the layout fails the
  // test.
  EXPECT_EQ(image(prg.data() + 11, 5), (std::vector<std::uint8_t>{0x09, 0x99, 0x99, 0x99, 0x99}));
}

TEST(Records, ClearSetsBlankHighestAndLowest) {
  // Filled with 0x55 so that a field the clear skips shows up; over zeros the checks for 0 would
  // pass without it.
  std::vector<std::uint8_t> rec(phn::kRecordLength, 0x55);
  clear_record(kPhoneFile, rec.data(), 0);
  EXPECT_EQ(phn::HOWPAID.text(rec.data()), "     ");
  EXPECT_EQ(phn::BILLAMOUNT.number(rec.data()), 0);
  EXPECT_EQ(phn::BILLDATE.number(rec.data()), 0);
  clear_record(kPhoneFile, rec.data(), 1);
  EXPECT_EQ(phn::HOWPAID.text(rec.data()), std::string(5, '\xFF'));
  EXPECT_EQ(phn::BILLAMOUNT.number(rec.data()), 9999999);
  EXPECT_EQ(phn::INVOICE.number(rec.data()), 99999999999);
  EXPECT_EQ(phn::BILLDATE.number(rec.data()), 2147483647);
  clear_record(kPhoneFile, rec.data(), -1);
  EXPECT_EQ(phn::HOWPAID.text(rec.data()), std::string(5, '\0'));
  EXPECT_EQ(phn::CHECKNUM.number(rec.data()), -99999);
  // The lowest date is the highest one negated, one above the smallest 32-bit value.
  EXPECT_EQ(phn::PAIDDATE.number(rec.data()), -2147483647);
}

// Key values sort as the values do: numbers by value with negatives first, dates in calendar
// order with a cleared date first, strings ignoring the case of a-z only.
TEST(Records, KeyValuesCompareAsTheirValues) {
  auto paid_key = [](std::int32_t date, std::int64_t check) {
    std::vector<std::uint8_t> rec(phn::kRecordLength);
    clear_record(kPhoneFile, rec.data(), 0);
    phn::PAIDDATE.set_number(rec.data(), date);
    phn::CHECKNUM.set_number(rec.data(), check);
    return key_value(kPhoneFile, phn::PAID_KEY, rec.data());
  };
  // The date decides before the check number: (-1, 5) comes ahead of (0, -99999).
  const std::vector<std::string> ascending = {
      paid_key(-2147483647, 0), paid_key(-1, 5),     paid_key(0, -99999),     paid_key(0, -10),
      paid_key(0, -9),          paid_key(0, 0),      paid_key(0, 1),          paid_key(4, 0),
      paid_key(36528, 99999),   paid_key(109211, 0), paid_key(2147483647, 0),
  };
  EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
  // is_sorted accepts equal neighbours, so this also requires different values to give different
  // keys.
  EXPECT_EQ(std::adjacent_find(ascending.begin(), ascending.end()), ascending.end());
  // Four bytes of date and three of check number, with nothing between them.
  EXPECT_EQ(ascending.front().size(), 7u);

  auto user_key = [](const char* last, const char* first) {
    std::vector<std::uint8_t> rec(bbs::kRecordLength);
    clear_record(kUsersFile, rec.data(), 0);
    bbs::LNAME.set_text(rec.data(), last);
    bbs::FNAME.set_text(rec.data(), first);
    return key_value(kUsersFile, bbs::USER_KEY, rec.data());
  };
  EXPECT_EQ(user_key("Smith", "john"), user_key("SMITH", "JOHN"));
  EXPECT_LT(user_key("", "ZED"), user_key("A", ""));
  EXPECT_LT(user_key("AB", ""), user_key("ABC", ""));
  EXPECT_LT(user_key("SMITH", "A"), user_key("SMITHE", ""));
  EXPECT_NE(user_key("\x84", ""), user_key("\x8E", ""));  // only a-z are folded
}

TEST(Records, StringKeysFoldOnlySmallLettersWhereverTheyStand) {
  std::vector<std::uint8_t> rec(bbs::kRecordLength);
  for (int at = 0; at < bbs::LNAME.width; ++at) {
    // Each byte value is tried at each position of the name, and the whole field is refilled every
    // time so that no earlier trial byte remains.
    for (int b = 0; b < 256; ++b) {
      // The byte among neighbours that fold and neighbours that do not.
      for (int i = 0; i < bbs::LNAME.width; ++i) rec[std::size_t(bbs::LNAME.offset + i)] = i % 2 ? 'q' : '`';
      rec[std::size_t(bbs::LNAME.offset + at)] = std::uint8_t(b);
      const std::string k = key_value(kUsersFile, bbs::USER_KEY, rec.data());
      for (int i = 0; i < bbs::LNAME.width; ++i) {
        const int in = rec[std::size_t(bbs::LNAME.offset + i)];
        // 'q' (113) becomes 81, 'Q', while '`' (96), just below 'a', stays as it is.
        const int want = in >= 'a' && in <= 'z' ? in - 32 : in;
        // The cast matters where char is signed: byte 0x84 would otherwise compare as -124 instead
        // of 132.
        ASSERT_EQ(std::uint8_t(k[std::size_t(i)]), want)
            << "byte " << b << " at " << at << ", position " << i;
      }
    }
  }
}

}  // namespace

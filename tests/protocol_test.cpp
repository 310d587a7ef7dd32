// The room service's compact stream records: what goes in comes out, what receivers would choke
// on never goes out, and rotations stay close.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "protocol/stream_record.h"

using namespace pelangi;
using namespace pelangi::wire;

namespace {

// Writes lists of values as compact records, reads them back, and checks sizes, refusals and
// rounding. The types travel apart from the record in a Layout, so writer and reader must be given
// the same one. RoundTrip takes it from the values themselves and also requires that reading uses
// up every byte written. The failure tests instead cut records short, announce wrong types or
// build bytes by hand, and expect false from the calls.
std::vector<NetValue> RoundTrip(const std::vector<NetValue>& in, size_t* size = nullptr) {
  Layout layout = LayoutOf(in);
  Writer w;
  std::string why;
  EXPECT_TRUE(WriteRecord(w, layout, in, &why)) << why;
  if (size) *size = w.size();
  Reader r(w.bytes().data(), w.size());
  std::vector<NetValue> out;
  EXPECT_TRUE(ReadRecord(r, layout, out, 1 << 16));
  EXPECT_TRUE(r.atEnd());
  return out;
}

}  // namespace

TEST(CompactRecordTest, ValuesRoundTripIncludingExtremes) {
  std::vector<std::vector<NetValue>> table = {
      {},
      {true},
      {false, true, false, true, true, false, false, true, true},  // bits across a byte
      {int32_t(0), int32_t(-1), INT32_MAX, INT32_MIN},
      {int64_t(0), INT64_MAX, INT64_MIN},
      {0.f, -0.f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN},
      {DBL_MAX, -DBL_MIN, 1e-300},
      {std::string(), std::string("halo"), std::string(300, 'x'), std::string("\0\n\x1b", 3)},
      {glm::vec3(FLT_MAX, -FLT_MAX, 0.f), glm::vec3(1e-30f, -2.5f, 3e8f)},
      {NetBytes{}, NetBytes{0, 255, 7}},
      {std::monostate{}, true, 1.5f, std::monostate{}},
      // floats written in their two bits (0, 1, -1) beside raw ones and booleans, across bytes
      {1.f, -1.f, 0.f, -0.f, true, 0.5f, -1.f, false, 1.f, 2.f, true, 1.0000001f},
  };
  for (size_t i = 0; i < table.size(); ++i) {
    auto out = RoundTrip(table[i]);
    ASSERT_EQ(out.size(), table[i].size()) << "row " << i;
    for (size_t k = 0; k < out.size(); ++k) {
      ASSERT_EQ(out[k].index(), table[i][k].index()) << "row " << i << " value " << k;
      if (auto* f = std::get_if<float>(&out[k])) {  // -0 and 0 compare equal: check the bits
        EXPECT_EQ(std::signbit(*f), std::signbit(std::get<float>(table[i][k])));
      }
      EXPECT_TRUE(out[k] == table[i][k]) << "row " << i << " value " << k;
    }
  }
}

TEST(CompactRecordTest, PlayerRecordIsSmallerThanTaggedValues) {
  std::vector<NetValue> rec = {0.3f, 0.5f, false, true, glm::vec3(12, 0, 7),
                               glm::normalize(glm::quat(0.9f, 0.f, 0.4f, 0.f))};
  size_t compact = 0;
  RoundTrip(rec, &compact);
  Writer tagged;
  tagged.Values(rec);
  // The two bools share one byte as bits, then come two floats of 4 bytes, the vector's 12 and the
  // packed rotation's 5: 26 in all.
  EXPECT_EQ(compact, 1u + 4 + 4 + 12 + 5);
  // The tagged form must therefore take more than 41 bytes.
  EXPECT_LT(compact, tagged.size() - 15);
}

TEST(CompactRecordTest, ZeroAndFullInputsTakeOnlyTheirBits) {
  const glm::quat turn = glm::normalize(glm::quat(0.9f, 0.f, 0.4f, 0.f));
  struct Case {
    std::vector<NetValue> values;
    size_t bytes;
  } cases[] = {
      // a vehicle braking at rest: steer, accell, handbrake, brake, position, rotation
      {{0.f, 0.f, 0.f, 1.f, glm::vec3(3, 0, 4), turn}, 1u + 12 + 5},
      // the same driving with a half-turned stick
      {{0.35f, 1.f, 0.f, 0.f, glm::vec3(3, 0, 4), turn}, 1u + 4 + 12 + 5},
      // a student walking at full stick: steer, accell, jump, position, rotation
      {{-1.f, 1.f, false, glm::vec3(3, 0, 4), turn}, 1u + 12 + 5},
      // -0 keeps its sign, so it goes in full
      {{-0.f}, 1u + 4},
  };
  for (auto& c : cases) {
    size_t size = 0;
    RoundTrip(c.values, &size);
    EXPECT_EQ(size, c.bytes);
  }
}

// A refusal must give a reason and leave the writer empty even when an earlier value was good, as
// with 1 before minus infinity. The all-zero quaternion is refused too, since it has no length to
// normalize by.
TEST(CompactRecordTest, NonFiniteValuesAndMismatchesAreRefusedAndWriteNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<NetValue> values;
    Layout layout;  // empty: the values' own
  } cases[] = {
      {{nan}, {}},
      {{1.f, -inf}, {}},
      {{std::numeric_limits<double>::quiet_NaN()}, {}},
      {{glm::vec3(0, nan, 0)}, {}},
      {{glm::quat(nan, 0, 0, 0)}, {}},
      {{glm::quat(0, 0, 0, 0)}, {}},
      {{1.f}, {uint8_t(Tag::Int32)}},      // another type than announced
      {{1.f, 2.f}, {uint8_t(Tag::Float)}}  // more values than announced
  };
  for (auto& c : cases) {
    Layout layout = c.layout.empty() ? LayoutOf(c.values) : c.layout;
    Writer w;
    std::string why;
    EXPECT_FALSE(WriteRecord(w, layout, c.values, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(w.size(), 0u);
  }
  // A record from elsewhere that holds NaN does not read either.
  Writer w;
  // F32 puts the raw NaN into the buffer without the check that WriteRecord makes, which is the
  // only way to get such a record here.
  w.F32(nan);
  Reader r(w.bytes().data(), w.size());
  std::vector<NetValue> out;
  EXPECT_FALSE(ReadRecord(r, {uint8_t(Tag::Float)}, out, 64));
  // A fresh reader, because the failed read may already have moved the first one on.
  Reader r2(w.bytes().data(), w.size());
  EXPECT_FALSE(SkipRecord(r2, {uint8_t(Tag::Float)}, 64));
}

TEST(CompactRecordTest, ShortOrBadRecordsAndLayoutsFail) {
  // Tag::False announces a bool of either value; the true written below travels in the record
  // itself.
  Layout layout = {uint8_t(Tag::False), uint8_t(Tag::Vec3), uint8_t(Tag::String)};
  Writer w;
  ASSERT_TRUE(WriteRecord(w, layout, {true, glm::vec3(1, 2, 3), std::string("abc")}));
  // Tries every proper prefix, from no bytes to one byte short, so a cut inside any field must be
  // noticed.
  for (size_t cut = 0; cut < w.size(); ++cut) {
    Reader r(w.bytes().data(), cut);
    EXPECT_FALSE(SkipRecord(r, layout, 64)) << "cut at " << cut;
  }
  Reader longStr(w.bytes().data(), w.size());
  EXPECT_FALSE(SkipRecord(longStr, layout, 2));  // string over the reader's limit

  Writer l;
  // A layout is a count followed by one tag byte per value.
  l.VarU(2), l.U8(uint8_t(Tag::True)), l.U8(uint8_t(Tag::Float));  // True is never a layout tag
  Reader lr(l.bytes().data(), l.size());
  Layout got;
  EXPECT_FALSE(ReadLayout(lr, got));
  Writer many;
  many.VarU(256);
  Reader mr(many.bytes().data(), many.size());
  EXPECT_FALSE(ReadLayout(mr, got));
  Writer ok;
  WriteLayout(ok, layout);
  Reader okr(ok.bytes().data(), ok.size());
  EXPECT_TRUE(ReadLayout(okr, got));
  EXPECT_EQ(got, layout);
}

TEST(CompactRecordTest, RotationsComeBackWithinAThousandth) {
  // The fixed seed makes the same rotations come up on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::normal_distribution<float> n(0, 1);
  // Picked by hand for the edges: all the weight on one component with either sign, and ties where
  // four components are 0.5 or two are about 0.707 in size.
  std::vector<glm::quat> qs = {glm::quat(1, 0, 0, 0), glm::quat(0, 1, 0, 0),
                               glm::quat(0, 0, 0, -1), glm::quat(-1, 0, 0, 0),
                               glm::normalize(glm::quat(1, 1, 1, 1)),
                               glm::normalize(glm::quat(1, -1, 0, 0)),
                               glm::quat(2, 0, 0, 0)};  // not unit: travels normalized
  for (int i = 0; i < 20000; ++i) qs.push_back(glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng))));
  float worst = 0;
  for (const glm::quat& q : qs) {
    Writer w;
    WriteQuat3(w, q);
    ASSERT_EQ(w.size(), 5u);
    Reader r(w.bytes().data(), w.size());
    glm::quat back = ReadQuat3(r);
    // Normalized for the entry of length 2, which is expected back as 1, 0, 0, 0.
    glm::quat want = glm::normalize(q);
    if (glm::dot(want, back) < 0) back = -back;  // the same rotation
    // The bound applies to each component, not to the angle between the rotations.
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(want[k] - back[k]));
  }
  EXPECT_LT(worst, 0.001f);
}

// Sequence numbers run from 0 to 63 and wrap. SeqAhead counts the steps forward from its second
// argument to its first: 63 to 0 is one step, so ahead; 5 to 3 is 62 and 7 to 40 is 33, both past
// half of 64, so behind. Equal numbers are not ahead.
TEST(CompactRecordTest, SequenceByteCarriesSequenceAndLayoutNumber) {
  uint8_t b = SeqByte(63, 2);
  EXPECT_EQ(SeqOf(b), 63);
  EXPECT_EQ(LayoutNrOf(b), 2);
  EXPECT_TRUE(SeqAhead(0, 63));  // wrapped
  EXPECT_TRUE(SeqAhead(5, 3));
  EXPECT_FALSE(SeqAhead(3, 5));
  EXPECT_FALSE(SeqAhead(7, 7));
  EXPECT_FALSE(SeqAhead(40, 7));  // more than half the range ahead counts as behind
}

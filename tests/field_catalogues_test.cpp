// The catalogues of the table sections: counts by generation, headings and
// type codes by field index, and the codes that depend on the format.
#include <gtest/gtest.h>

#include "filter/field_catalogues.h"
#include "planfilter/generation_traits.h"

namespace {

TEST(FieldCatalogues, CountsHeadingsAndTypesByGenerationAndFormat) {
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2007).catalogue.Of(0), 342u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2010).catalogue.Of(0), 381u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2013).catalogue.Of(0), 381u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2000).catalogue.Of(0), 199u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2007).catalogue.Of(1), 239u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject98).catalogue.Of(1), 171u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2007).catalogue.Of(2), 246u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2013).catalogue.Of(2), 266u);
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2002).catalogue.Of(2), 166u);
  // The last task field of the older generations, and the first one only the
  // later ones declare.
  EXPECT_EQ(FieldHeadingId(0, 198), 79733u);
  EXPECT_EQ(FieldTypeCode(0, 198, true), 5u);
  EXPECT_EQ(FieldHeadingId(0, 199), 79761u);
  EXPECT_EQ(FieldTypeCode(0, 199, true), 15u);
  // The codes that depend on the format.
  EXPECT_EQ(FieldTypeCode(0, 7, true), 4u);
  EXPECT_EQ(FieldTypeCode(0, 7, false), 5u);
  EXPECT_EQ(FieldTypeCode(1, 3, true), 12u);
  EXPECT_EQ(FieldTypeCode(1, 3, false), 6u);
  EXPECT_EQ(FieldTypeCode(2, 11, true), 4u);
  // Run boundaries of the heading tables.
  EXPECT_EQ(FieldHeadingId(0, 57), 79749u);
  EXPECT_EQ(FieldHeadingId(0, 58), 79593u);
  EXPECT_EQ(FieldHeadingId(0, 380), 79832u);
  EXPECT_EQ(FieldHeadingId(1, 238), 80026u);
  EXPECT_EQ(FieldHeadingId(2, 265), 80065u);
  EXPECT_EQ(FieldHeadingId(2, 266), 0u);
  // Descriptors that differ by format.
  EXPECT_EQ(FieldTypeDescriptorOf(6, true).word2, 24u);
  EXPECT_EQ(FieldTypeDescriptorOf(6, false).word2, 168u);
  EXPECT_EQ(FieldTypeDescriptorOf(9, true).word3, 0x10000u);
  EXPECT_EQ(FieldTypeDescriptorOf(9, false).word3, 0x10001u);
}

}  // namespace

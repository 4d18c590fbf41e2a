/*
 * Tests the reading and writing of comma- and tab-separated text. On the way in, byte order marks
 * are stripped, the first line decides the delimiter, and a RecordReader hands out one record per
 * call until it reports the end or an unbalanced quote. On the way out, a RecordWriter gathers
 * fields into a text and quotes those that need it. The last test joins both halves and expects
 * the records back unchanged.
 */
#include "domain/csv/delimited_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::csv {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Every record of the text, or the records before an unbalanced quote
// followed by a single record {"<unbalanced>"}.
Records read_all(std::string_view text, char delimiter) {
  RecordReader reader(text, delimiter);
  Records out;
  std::vector<std::string> fields;
  for (;;) {
    // The same vector is passed to every call and copied into the result below, so a later step
    // can't change a record already collected. Both End and Unbalanced must leave the loop, since
    // neither brings a record.
    const auto step = reader.next(fields);
    if (step == RecordReader::Step::End) break;
    if (step == RecordReader::Step::Unbalanced) {
      out.push_back({"<unbalanced>"});
      break;
    }
    out.push_back(fields);
  }
  return out;
}

TEST(DelimitedText, ByteOrderMarksAreStrippedAtTheStartOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a,b", "a,b"},
      {"\xEF\xBB\xBF" "a,b", "a,b"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "a,b", "a,b"},
      {"a\xEF\xBB\xBF,b", "a\xEF\xBB\xBF,b"},
      {"\xEF\xBB\xBF", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(strip_byte_order_marks(c.in), c.out);
  }
}

// Tab is chosen when the first line has a tab and no comma; everything else gives a comma,
// including a line split by semicolons and an empty text. Later lines have no say: "a,b\n1\t2" is
// comma-separated.
TEST(DelimitedText, TheFirstLineChoosesTheDelimiter) {
  struct Case {
    std::string in;
    char delimiter;
  } cases[] = {
      {"a\tb\n1,2", '\t'},
      {"a\tb\r\n1\t2", '\t'},
      {"a,b\n1\t2", ','},
      {"\"x,y\"\tb\n", ','},  // a comma anywhere on the line, quoted or not
      {"a;b;c", ','},
      {"a\tb", '\t'},
      {"", ','},
      {"\na\tb", ','},  // the first line is empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(detect_delimiter(c.in), c.delimiter);
  }
}

// Three quotes at the end of "say ""hi""" are a doubled pair and then the closing one. In "ab""
// the last two form a pair, so the field never closes and the text is unbalanced. An empty line
// gives no record, but a quoted empty field gives a record with one empty field. Quotes open a
// field only at its start or after spaces.
TEST(DelimitedText, RecordsWithQuotesLineEndsAndEmptyLines) {
  struct Case {
    std::string name, in;
    char delimiter;
    Records out;
  } cases[] = {
      {"lf", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"crlf", "a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"cr", "a,b\r1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"empty lines", "a,b\n\n\r\n1,2\n\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"empty fields", ",\n,x", ',', {{"", ""}, {"", "x"}}},
      {"spaces kept", " a , b ", ',', {{" a ", " b "}}},
      {"quoted delimiter", "\"a,b\",c", ',', {{"a,b", "c"}}},
      {"doubled quote", "\"say \"\"hi\"\"\"", ',', {{"say \"hi\""}}},
      {"line breaks in quotes", "\"l1\nl2\r\nl3\",x\n", ',', {{"l1\nl2\r\nl3", "x"}}},
      {"quote after spaces", "a,  \"b,c\"", ',', {{"a", "b,c"}}},
      {"quote inside a field", "ab\"c,d", ',', {{"ab\"c", "d"}}},
      {"text after a closing quote", "\"ab\"cd,e", ',', {{"abcd", "e"}}},
      {"tabs", "a\tb,c\n\"x\ty\"\tz", '\t', {{"a", "b,c"}, {"x\ty", "z"}}},
      {"quoted empty", "\"\"", ',', {{""}}},
      {"white line is a record", "a\n  \n", ',', {{"a"}, {"  "}}},
      {"unbalanced", "a,b\n\"1,2\n3,4", ',', {{"a", "b"}, {"<unbalanced>"}}},
      {"unbalanced after a doubled quote", "\"ab\"\"", ',', {{"<unbalanced>"}}},
      {"nothing", "", ',', {}},
      {"only line ends", "\r\n\n\r", ',', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.in, c.delimiter), c.out);
  }
}

// A field is quoted when it holds the delimiter in use, a quote or a line end, so "a,b" stays bare
// in tab-separated text. Quotes inside are doubled. Records end in a plain line feed.
TEST(DelimitedText, TheWriterQuotesOnlyWhereNeeded) {
  struct Case {
    std::string value;
    char delimiter;
    std::string written;
  } cases[] = {
      {"plain", ',', "plain"},
      {"a,b", ',', "\"a,b\""},
      {"a,b", '\t', "a,b"},
      {"a\tb", '\t', "\"a\tb\""},
      {"a\tb", ',', "a\tb"},
      {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
      {"l1\nl2", ',', "\"l1\nl2\""},
      {"l1\rl2", '\t', "\"l1\rl2\""},
      {"", ',', ""},
      {"陈大文", ',', "陈大文"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RecordWriter writer(c.delimiter);
    writer.field(c.value);
    writer.end_record();
    EXPECT_EQ(writer.text(), c.written + "\n");
  }
}

TEST(DelimitedText, WrittenRecordsReadBackUnchanged) {
  // Each row has several fields on purpose of the round trip: a record of one empty field would be
  // written as an empty line, which the reader skips.
  const Records records = {{"name", "notes", "code"},
                           {"Tan, Ah Kow", "line one\r\nline \"two\"", "MYR"},
                           {"", "\t'=lead", "陈"},
                           {"x", "", ""}};
  for (char delimiter : {',', '\t'}) {
    RecordWriter writer(delimiter);
    // The mark has to go in before the first record, because stripping works at the start of the
    // text only.
    writer.append_raw(byte_order_mark);
    for (const auto& r : records) writer.record(r);
    const std::string text = writer.take();
    ASSERT_TRUE(text.starts_with(byte_order_mark));
    ASSERT_TRUE(text.ends_with("\n"));
    const std::string_view body = strip_byte_order_marks(text);
    // Detection sees just the header line, whose names contain neither a comma nor a tab, so the
    // one delimiter found there is the writer's.
    EXPECT_EQ(detect_delimiter(body), delimiter);
    EXPECT_EQ(read_all(body, delimiter), records);
  }
}

}  // namespace
}  // namespace tallowen::csv

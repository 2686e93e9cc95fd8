// Hostile dictionary input ends in a clear vcl::Exception within bounded memory: the field
// limit, out-of-memory conditions, messages that quote only part of a huge value, and text
// saved by an editor as UTF-8 with a byte-order mark.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMO_TEST_SANITIZED 1
#endif
#endif

namespace lumo::test {
namespace {

std::string Int32(int32_t AValue) {
  const auto bits = static_cast<uint32_t>(AValue);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8 & 0xFF),
          static_cast<char>(bits >> 16 & 0xFF), static_cast<char>(bits >> 24 & 0xFF)};
}

/// A header of ACount empty field names in the format of AReaderID.
std::string EmptyNames(const vcl::String& AReaderID, size_t ACount) {
  if (AReaderID == "LumoBinary") {
    std::string data = Int32(static_cast<int32_t>(ACount));
    data.reserve(4 * ACount + 8);
    for (size_t i = 0; i < ACount; ++i) data += Int32(0);
    return data + Int32(0);
  }
  return std::string(ACount, ',') + "\r\n";
}

const vcl::String kReaderIDs[] = {"LumoTextCSV", "LumoTextDFM", "LumoBinary"};

using lumo::test::MessageOf;

TEST(HostileInput, AHeaderMayDeclareUpToTheFieldLimit) {
  const size_t limit = vcl::limits::kMaxDictionaryFields;
  for (const vcl::String& id : kReaderIDs) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ReadWith(id, EmptyNames(id, limit)).FFields.size(), limit);
    const vcl::String message =
        MessageOf<vcl::EReadError>([&] { ReadWith(id, EmptyNames(id, limit + 1)); });
    EXPECT_NE(message.find("more than 4096 fields, the readers' limit"), vcl::String::npos)
        << message;
  }
}

/// Runs AChild in a forked process whose address space may grow by at most AExtraBytes beyond
/// what it uses when AChild starts; returns AChild's result, or 100 + the signal that ended it.
int WithAddressSpaceLimit(size_t AExtraBytes, const std::function<int()>& APrepare,
                          const std::function<int()>& AChild) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = APrepare();
    if (rc == 0) {
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
      rlimit limit{used + AExtraBytes, RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &limit);
      try {
        rc = AChild();
      } catch (const std::bad_alloc&) {
        rc = 90;
      } catch (...) {
        rc = 91;
      }
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Exit codes of the children below.
constexpr int kExpectedError = 0;
constexpr int kOtherException = 1;

TEST(HostileInput, AHugeHeaderEndsInTheFieldLimitWithinFourTimesTheFile) {
#ifdef LUMO_TEST_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer's shadow memory";
#endif
  constexpr size_t kFileBytes = 50u << 20;
  for (const vcl::String& id : kReaderIDs) {
    SCOPED_TRACE(id);
    std::unique_ptr<vcl::TStringStream> stream;
    const int rc = WithAddressSpaceLimit(
        4 * kFileBytes,
        [&] {
          stream = std::make_unique<vcl::TStringStream>(
              id == "LumoBinary" ? EmptyNames(id, kFileBytes / 4) : std::string(kFileBytes, ','));
          return 0;
        },
        [&] {
          try {
            vcl::IntfPtr<IDataRead> r(LumoDDReaderStorage->GetDDReader(id)->Create(stream.get()));
          } catch (const vcl::EReadError& e) {
            return e.Message().find("the readers' limit") != vcl::String::npos ? kExpectedError
                                                                               : kOtherException;
          }
          return kOtherException;
        });
    EXPECT_EQ(rc, kExpectedError) << "90: std::bad_alloc escaped";
  }
}

TEST(HostileInput, RunningOutOfMemoryRaisesEOutOfMemoryNamingThePosition) {
#ifdef LUMO_TEST_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer's shadow memory";
#endif
  constexpr size_t kValue = 64u << 20;
  struct Case {
    const char* FName;
    size_t FRoom;  // how far the address space may grow
    const char* FMessage;
  };
  // A CSV dictionary with one field and one record holding a 64 MiB value: without room for
  // its copy the copy fails; with room for the copy only, decoding the value does.
  const Case cases[] = {
      {"copy", kValue / 2, "Out of memory copying a dictionary stream of 67108871 bytes"},
      {"value", kValue + kValue / 2,
       "Out of memory reading the dictionary stream at byte 4 (record 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    std::unique_ptr<vcl::TStringStream> stream;
    const int rc = WithAddressSpaceLimit(
        c.FRoom,
        [&] {
          stream = std::make_unique<vcl::TStringStream>("a,\r\n\"" + std::string(kValue - 2, 'v') +
                                                        "\",\r\n");
          return 0;
        },
        [&] {
          try {
            vcl::IntfPtr<IDataRead> r(TTextCSVStreamDDReader::ReaderClass()->Create(stream.get()));
          } catch (const vcl::EOutOfMemory& e) {
            if (e.Message() == c.FMessage) return kExpectedError;
            std::fprintf(stderr, "message: %s\n", e.Message().c_str());
          }
          return kOtherException;
        });
    EXPECT_EQ(rc, kExpectedError) << "90: std::bad_alloc escaped";
  }
}

TEST(HostileInput, MessagesQuoteOnlyTheStartOfAHugeValue) {
  const std::string digits(1 << 20, '7');
  const vcl::String code = MessageOf<vcl::EConvertError>(
      [&] { ReadWith("LumoTextDFM", "\"N\",\r\n#" + digits + ",\r\n"); });
  EXPECT_EQ(code, "'" + digits.substr(0, vcl::kMaxQuotedValue) +
                      "... (1048576 bytes)' is not a valid integer value");

  const std::string name(1 << 20, 'n');
  const vcl::String value = MessageOf<vcl::EReadError>([&] {
    ReadWith("LumoBinary", Int32(1) + Int32(static_cast<int32_t>(name.size())) + name + Int32(1) +
                               Int32(9) + "abc");
  });
  EXPECT_LT(value.size(), 500u) << value.substr(0, 500);
  EXPECT_NE(value.find("value \"" + name.substr(0, vcl::kMaxQuotedValue) + "... (1048576 bytes)\""),
            vcl::String::npos);
}

TEST(HostileInput, UTF8TextWithAByteOrderMarkIsReadInTheCodePage) {
  const std::string bom = "\xEF\xBB\xBF";
  // "Größe" and "€ 5" in UTF-8 and in Windows-1252.
  const std::string utf8 =
      "Gr\xC3\xB6\xC3\x9F"
      "e";
  const std::string euro = "\xE2\x82\xAC 5";
  for (const vcl::String& id : {vcl::String("LumoTextCSV"), vcl::String("LumoTextDFM")}) {
    SCOPED_TRACE(id);
    const TTable t = ReadWith(id, bom + "\"DDKey\",\"DisplayValue\",\r\n\"Size\",\"" + utf8 +
                                      "\",\r\n\"Price\",\"" + euro + "\",\r\n");
    EXPECT_EQ(t, (TTable{{"DDKey", "DisplayValue"},
                         {{"Size",
                           "Gr\xF6\xDF"
                           "e"},
                          {"Price", "\x80 5"}},
                         2}));
    // Without the mark the bytes are taken as they are.
    EXPECT_EQ(ReadWith(id, "\"K\",\r\n\"" + utf8 + "\",\r\n").FRows[0][0], utf8);
  }
  struct Bad {
    std::string FText;
    const char* FMessage;
  };
  const Bad bad[] = {
      {"\"K\",\r\n\"a\",\r\n\"x\xC3\xA4\xE4\xB8\xAD\",\r\n",
       "Line 3, character 4 of a UTF-8 text dictionary: U+4E2D is not in the code page "
       "Windows-1252"},
      {"\"K\",\r\n\"ab\xC3\",\r\n",
       "Line 2, character 4 of a UTF-8 text dictionary: the byte $C3 is not UTF-8"},
      {"\"\xF0\x9F\x98\x80\",\r\n",
       "Line 1, character 2 of a UTF-8 text dictionary: U+1F600 is not in the code page "
       "Windows-1252"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.FMessage);
    EXPECT_EQ(MessageOf<vcl::EReadError>([&] { ReadWith("LumoTextCSV", bom + b.FText); }),
              b.FMessage);
  }
}

}  // namespace
}  // namespace lumo::test

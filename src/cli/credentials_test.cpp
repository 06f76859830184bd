/*
 * Checks how a run gets its credential and trust certificate, and what is left on disk afterwards.
 * Key files are played by anonymous temporary streams put into the option set, and _meta objects
 * are built or parsed as JSON. Both go through resolve_credentials, whose result is then compared
 * or handed to remove_temporary_certificate. The certificate tests steer the file into scratch
 * directories through environment variables, so a scratch directory has to be made before the
 * variables change and is deleted after they are restored.
 */
#include "cli/credentials.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/failure.h"
#include "json/reader.h"

namespace vestrimo::cli {
namespace {

using base::Options;

namespace fs = std::filesystem;

json::Json json(std::string_view text) {
  return json::read_json_or_fail(text, "test");
}

// A stream holding `content`, as the parser hands over the --auth file.
std::FILE* stream_of(const std::string& content) {
  // A tmpfile() has no name to clean up and vanishes when it is closed.
  std::FILE* stream = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), stream);
  // Puts the position back at the start, which C also requires between writing to a stream and
  // reading from it; without it the reader would begin at the end.
  std::rewind(stream);
  return stream;
}

std::string read_file(const std::string& path) {
  // Binary mode keeps the comparison byte for byte. A file that cannot be opened gives the empty
  // string, so a test expecting empty content needs a separate check that the file exists.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Sets or clears an environment variable for one test and restores it.
struct ScopedEnv {
  std::string name;
  // Empty when the variable was not set at all, which is kept apart from set to "": the destructor
  // unsets the first and restores the second.
  std::optional<std::string> saved;
  ScopedEnv(std::string variable, const char* value) : name(std::move(variable)) {
    // The value is copied before the change below, because setenv or unsetenv may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name.c_str())) saved = old;
    // A null value clears the variable, while "" sets it to empty; the directory table below uses
    // both.
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    if (saved) {
      setenv(name.c_str(), saved->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// A fresh directory below the system's temporary directory.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    // mkdtemp overwrites the six X's in place, so the name must be a writable string. The parent
    // comes from temp_directory_path(), which itself reads TMPDIR and fails if that is no
    // directory.
    std::string name = (fs::temp_directory_path() / "vestrimo-credtest-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
};

TEST(TrimWhitespaceTest, Table) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // Multi-byte blanks must go whole at the ends (C2 A0, E3 80 80), one between letters stays, and
  // text of nothing but blanks becomes empty.
  const Case cases[] = {
      {"key\n", "key"},
      {"\r\n\t key \t\r\n", "key"},
      {"two words\n", "two words"},
      {"\v\fkey\x0b", "key"},
      {"\xC2\xA0key\xE3\x80\x80", "key"},  // no-break space, ideographic space
      {"k\xC2\xA0y", "k\xC2\xA0y"},
      {" \n\t", ""},
      {"", ""},
      {"\xC3\xA9", "\xC3\xA9"},  // é is no white space though it ends in A9
  };
  for (const Case& c : cases) EXPECT_EQ(trim_whitespace(c.text), c.trimmed) << c.text;
}

TEST(ResolveCredentialsTest, MetaAuthIsUsedUnchanged) {
  Options args;
  args.auth = stream_of("from-file\n");  // opened by the parser, not read here
  // Even the empty text counts as a given credential and does not fall back to the stream, and "
  // padded\n" keeps its blanks, since only key files are trimmed.
  for (const char* auth : {"", " padded\n", "k"}) {
    json::JsonObject meta;
    json::set(meta, "auth", auth);
    const Credentials credentials = resolve_credentials(args, json::Json(meta));
    EXPECT_EQ(credentials.auth, auth);
    EXPECT_EQ(credentials.cert, kDefaultCertPath);
    EXPECT_FALSE(credentials.cleanup);
  }
  // The stream is still open after three calls, as _meta "auth" won each time, so the test closes
  // it.
  std::fclose(args.auth);
}

TEST(ResolveCredentialsTest, AuthStreamIsReadTrimmedAndClosed) {
  Options args;
  args.auth = stream_of("  the key \r\n\n");
  // A JSON null counts as no credential, so the --auth stream is used.
  const Credentials credentials = resolve_credentials(args, json(R"({"auth": null})"));
  EXPECT_EQ(credentials.auth, "the key");
  EXPECT_EQ(request_headers(credentials.auth),
            (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer the key"},
                                                              {"Content-Type", "application/json"}}));
}

TEST(ResolveCredentialsTest, Failures) {
  struct Case {
    std::string meta;
    std::string file;  // content of the --auth stream
  };
  // The stream in the first rows holds a good key, so their failure shows that a wrongly typed
  // "auth" does not fall back to it. The "cert" rows carry a valid "auth", leaving the certificate
  // as the only cause. In the last row the stream is read, and E9 followed by a newline is a
  // broken UTF-8 sequence.
  const Case cases[] = {
      {R"({"auth": 5})", "k"},
      {R"({"auth": ["k"]})", "k"},
      {R"({"auth": "k", "cert": 1})", "k"},
      {R"({"auth": "k", "cert": {}})", "k"},
      {R"({})", "caf\xE9\n"},  // not UTF-8
  };
  for (const Case& c : cases) {
    Options args;
    args.auth = stream_of(c.file);
    EXPECT_THROW(resolve_credentials(args, json(c.meta)), base::Failure) << c.meta;
  }
}

// A key source is read up to the limit and no further; one byte more is
// refused with a message that names the source and shows none of it.
TEST(ResolveCredentialsTest, KeySourceOverTheLimitIsRefusedByName) {
  // The limit counts raw bytes, before trimming: 65535 letters and a newline make exactly 65536,
  // and the credential keeps 65535.
  const std::string at_limit = std::string(kMaxKeyFileBytes - 1, 'k') + "\n";
  Options args;
  args.auth = stream_of(at_limit);
  EXPECT_EQ(resolve_credentials(args, json("{}")).auth.size(), kMaxKeyFileBytes - 1);

  args.auth = stream_of(std::string(kMaxKeyFileBytes + 1, 'k'));
  // The bytes come from the stream; this path is set for the message to name.
  args.auth_path = "/keys/huge.key";
  try {
    resolve_credentials(args, json("{}"));
    ADD_FAILURE() << "an oversized key file was taken";
  } catch (const base::Failure& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("/keys/huge.key"), std::string::npos) << message;
    EXPECT_NE(message.find("64 KiB"), std::string::npos) << message;
    // The key is nothing but k's, so three in a row would mean that the message shows part of it.
    EXPECT_EQ(message.find("kkk"), std::string::npos) << message;
  }
}

TEST(TemporaryCertificateTest, PlacedInFirstUsableDirectoryOwnerOnly) {
  ScratchDir first, second;
  const std::string missing = (first.path / "missing").string();
  struct Case {
    const char* tmpdir;
    const char* temp;
    const char* tmp;
    fs::path expected_dir;
  };
  // The columns are in search order. The first row has two usable directories and the earlier one
  // wins; the last clears all three variables and so needs a usable /tmp on the test machine.
  const Case cases[] = {
      {first.path.c_str(), second.path.c_str(), nullptr, first.path},
      {"", second.path.c_str(), first.path.c_str(), second.path},    // empty values are skipped
      {missing.c_str(), nullptr, second.path.c_str(), second.path},  // unusable ones too
      {nullptr, nullptr, nullptr, fs::path("/tmp")},
  };
  for (const Case& c : cases) {
    ScopedEnv tmpdir("TMPDIR", c.tmpdir), temp("TEMP", c.temp), tmp("TMP", c.tmp);
    const std::string pem = "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----\n";
    json::JsonObject meta;
    // Without a credential here, resolving would turn to the default key file of the machine.
    json::set(meta, "auth", "k");
    json::set(meta, "cert", pem);
    Credentials credentials = resolve_credentials(Options{}, json::Json(meta));
    ASSERT_TRUE(credentials.cleanup);
    EXPECT_EQ(fs::path(credentials.cert).parent_path(), c.expected_dir);
    EXPECT_EQ(read_file(credentials.cert), pem);
    struct stat info {};
    ASSERT_EQ(stat(credentials.cert.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so the mode
    // must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    remove_temporary_certificate(credentials);
    EXPECT_FALSE(fs::exists(credentials.cert));
    EXPECT_FALSE(credentials.cleanup);
    remove_temporary_certificate(credentials);  // a second call does nothing
  }
}

// An empty "cert" is still text, unlike null, so it gets a file. The directory must be empty
// afterwards, which shows that no second file was left behind.
TEST(TemporaryCertificateTest, EmptyTextStillMakesAFile) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path.c_str());
  Credentials credentials = resolve_credentials(Options{}, json(R"({"auth": "k", "cert": ""})"));
  EXPECT_TRUE(fs::exists(credentials.cert));
  EXPECT_EQ(fs::file_size(credentials.cert), 0u);
  remove_temporary_certificate(credentials);
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(TemporaryCertificateTest, FailedRemovalIsAFailure) {
  ScratchDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path.c_str());
  Credentials credentials = resolve_credentials(Options{}, json(R"({"auth": "k", "cert": "x"})"));
  // Deleting the file first makes the removal fail. The second call must stay quiet because the
  // driver calls the removal again after reporting a failure, and would otherwise report the same
  // one twice.
  fs::remove(credentials.cert);
  EXPECT_THROW(remove_temporary_certificate(credentials), base::Failure);
  EXPECT_NO_THROW(remove_temporary_certificate(credentials));  // reported once
}

}  // namespace
}  // namespace vestrimo::cli

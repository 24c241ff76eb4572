// Multipart uploads: post sends the file parts whole in place of its body argument; the other
// verbs of the same request keep their own method and body; a file that changes size while it is
// sent fails the post, and a part that is not a regular file, or holds more than its size
// announces, is refused before anything is sent.
#include "support/test_http_server.h"

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/temp_dir.h>
#include <pembrix/http_request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using network_testing::answer_hello;
using network_testing::recorded_request;
using network_testing::test_http_server;
using pembrix::http_request;
using pembrix::http_response;

// One part as the server received it. The header values are kept without their names, and a header
// the part lacks leaves its field empty.
struct form_part
{
    std::string disposition;
    std::string content_type;
    std::string content;
};

// Splits a multipart/form-data body by the boundary of its Content-Type header.
std::vector<form_part> form_parts(const recorded_request& request)
{
    // A missing header becomes an empty string, which then fails the prefix check and gives no
    // parts.
    const std::string type = request.header("Content-Type").value_or("");
    const std::string marker = "boundary=";
    const std::size_t at = type.find(marker);
    if (!type.starts_with("multipart/form-data") || at == std::string::npos)
        return {};
    // Everything after "boundary=" is taken, so the boundary has to be the last parameter of the
    // header and unquoted.
    const std::string delimiter = "--" + type.substr(at + marker.size());
    std::vector<form_part> parts;
    // The first delimiter opens the body and has no line break before it; the later ones are
    // searched for with theirs.
    std::size_t position = request.body.find(delimiter);
    while (position != std::string::npos)
    {
        const std::size_t start = position + delimiter.size();
        if (request.body.compare(start, 2, "--") == 0)
            break; // closing delimiter
        const std::size_t head_end = request.body.find("\r\n\r\n", start);
        // When no blank line was found, head_end is npos and this search finds nothing either, so
        // the check below can follow both. A body cut off within a part gives an empty list
        // instead of the parts before the cut.
        const std::size_t next = request.body.find("\r\n" + delimiter, head_end);
        if (head_end == std::string::npos || next == std::string::npos)
            return {};
        form_part part;
        // Skips the line break after the delimiter and stops before the blank line, so the last
        // header line in head has no line break of its own.
        const std::string head = request.body.substr(start + 2, head_end - start - 2);
        for (std::size_t line = 0; line < head.size();)
        {
            std::size_t end = head.find("\r\n", line);
            if (end == std::string::npos)
                end = head.size();
            // The 21 and 14 below are the lengths of the two prefixes, colon and space included.
            const std::string text = head.substr(line, end - line);
            if (text.starts_with("Content-Disposition: "))
                part.disposition = text.substr(21);
            else if (text.starts_with("Content-Type: "))
                part.content_type = text.substr(14);
            // After the last line this is head.size() + 2, which ends the loop.
            line = end + 2;
        }
        // The 4 skips the blank line's "\r\n\r\n". The line break before the next delimiter
        // belongs to the delimiter, so a content that ends in "\r\n" keeps its own.
        part.content = request.body.substr(head_end + 4, next - head_end - 4);
        parts.push_back(part);
        // Steps over that line break to the "--" of the delimiter, where the next round expects to
        // start.
        position = next + 2;
    }
    return parts;
}

// Gives each test a fresh folder with a binary and a text file, and a server of its own. The
// binary sample is made of what a careless sender or parser would damage: every kind of byte, a
// line that looks like a delimiter, and a NUL at the very end.
class http_multipart : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shifted term changes every 256 bytes, so that lost or repeated stretches do not go
        // unnoticed as they could in a plain cycle.
        for (int i = 0; i < 70000; ++i)
            sample_bytes.push_back(static_cast<char>((i * 31) ^ (i >> 8)));
        sample_bytes += "\r\n--not-a-boundary\r\n";
        sample_bytes.push_back('\0');
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test uploads it.
        std::ofstream(folder / "sample.bin", std::ios::binary) << sample_bytes;
        std::ofstream(folder / "notes.txt", std::ios::binary) << notes;
    }

    // Declared before the server and therefore destroyed after it: the files outlast the server.
    ostrana_testing::temp_dir folder;
    std::string sample_bytes;
    const std::string notes = "left heel strike at 1.25 s\n";
    test_http_server server;
};

TEST_F(http_multipart, post_sends_every_part_whole_instead_of_its_body)
{
    http_request request(server.url());
    // The arguments are the file, its content type and the field name. One part leaves the name
    // empty and the other the type, so both defaults are covered.
    request.add_mime_part(folder / "sample.bin", "application/octet-stream", "")
        .add_mime_part(folder / "notes.txt", "", "comment")
        .set_timeout(5);

    const http_response response = request.post("/upload", "ignored body");

    EXPECT_EQ(response.status_code(), 200) << response.body();
    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body.find("ignored body"), std::string::npos);
    const std::vector<form_part> parts = form_parts(received[0]);
    ASSERT_EQ(parts.size(), 2u);
    // An empty field name is replaced by the file name without its extension: "sample" for
    // sample.bin. The given name "comment" below replaces only the field name, not the file name.
    EXPECT_EQ(parts[0].disposition, R"(form-data; name="sample"; filename="sample.bin")");
    EXPECT_EQ(parts[0].content_type, "application/octet-stream");
    // Compared as a bool so that a failure prints the size instead of some 70000 binary bytes.
    EXPECT_TRUE(parts[0].content == sample_bytes) << parts[0].content.size() << " bytes received";
    EXPECT_EQ(parts[1].disposition, R"(form-data; name="comment"; filename="notes.txt")");
    EXPECT_EQ(parts[1].content_type, "text/plain"); // libcurl's choice for .txt
    EXPECT_EQ(parts[1].content, notes);
}

TEST_F(http_multipart, the_parts_are_sent_again_by_a_later_post)
{
    http_request request(server.url());
    request.add_mime_part(folder / "notes.txt", "text/plain", "").set_timeout(2);
    EXPECT_EQ(request.post("/first", "").status_code(), 200);
    // Same request object, with no part added again: the first post must not use the parts up. The
    // path without a leading slash and the omitted body argument are accepted too.
    const auto again = request.post("second");
    EXPECT_EQ(again.status_code(), 200) << again.body();
    const std::vector<recorded_request> received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    for (const recorded_request& sent : received)
    {
        const std::vector<form_part> parts = form_parts(sent);
        ASSERT_EQ(parts.size(), 1u) << sent.raw;
        EXPECT_EQ(parts[0].disposition, R"(form-data; name="notes"; filename="notes.txt")");
        EXPECT_EQ(parts[0].content, notes);
    }
}

TEST_F(http_multipart, other_verbs_keep_their_own_method_and_body)
{
    http_request request(server.url());
    // The part stays attached during all six calls below; only a post may send it.
    request.add_mime_part(folder / "notes.txt", "text/plain", "");

    request.get("/get");
    request.head("/head");
    request.options("/options");
    request.del("/del");
    request.put("/put", "put body");
    request.patch("/patch", "patch body");

    const std::vector<recorded_request> received = server.requests();
    // Must stop the test on a mismatch, since the loop indexes the two six-element arrays by the
    // number of requests received. Their entries follow the order of the calls above.
    ASSERT_EQ(received.size(), 6u);
    const char* methods[] = {"GET", "HEAD", "OPTIONS", "DELETE", "PUT", "PATCH"};
    const char* bodies[] = {"", "", "", "", "put body", "patch body"};
    for (std::size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ(received[i].method, methods[i]);
        EXPECT_EQ(received[i].body, bodies[i]) << methods[i];
        // A request without a Content-Type passes as well; only a multipart type is ruled out.
        EXPECT_FALSE(received[i].header("Content-Type").value_or("").starts_with("multipart/")) << methods[i];
    }
}

TEST_F(http_multipart, a_file_that_cannot_be_read_fails_the_post)
{
    http_request request(server.url());
    // The file is never created. Adding the part does not report that; the failure is expected
    // from the post.
    request.add_mime_part(folder / "missing.bin", "", "").set_timeout(5);
    const http_response response = request.post("/upload", "");
    // Negative values are libcurl error codes with the sign turned, so they cannot be mistaken for
    // an HTTP status. Which code it is stays open here.
    EXPECT_LT(response.status_code(), 0) << response.body();
}

TEST_F(http_multipart, without_a_content_type_a_part_is_typed_by_its_extension)
{
    // The upper-case extension checks that the type lookup ignores letter case.
    std::ofstream(folder / "figure.PNG", std::ios::binary) << "png";
    http_request request(server.url());
    request.add_mime_part(folder / "notes.txt", "", "")
        .add_mime_part(folder / "sample.bin", "", "")
        .add_mime_part(folder / "figure.PNG", "", "")
        .set_timeout(5);
    // Fatal on failure, as a post that failed may leave no request for at(0) to find.
    ASSERT_EQ(request.post("/upload", "").status_code(), 200);
    const std::vector<form_part> parts = form_parts(server.requests().at(0));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].content_type, "text/plain");
    EXPECT_EQ(parts[1].content_type, "application/octet-stream");
    EXPECT_EQ(parts[2].content_type, "image/png");
}

// One way for the file to change during the upload: the size it is given, and the end of the error
// text this must produce.
struct size_change_case
{
    // Also becomes the suffix of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::uintmax_t size_after;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const size_change_case& c, std::ostream* os)
{
    *os << c.name;
}

// Above libcurl's threshold for "Expect: 100-continue": the client holds the body back until the
// server answers, and the file changes size in between.
constexpr std::uintmax_t changing_file_size = 2 * 1024 * 1024 + 3;

class http_multipart_changing_file : public testing::TestWithParam<size_change_case>
{
};

TEST_P(http_multipart_changing_file, fails_the_post_instead_of_sending_a_misframed_body)
{
    ostrana_testing::temp_dir folder;
    const std::filesystem::path file = folder / "trial.bin";
    std::ofstream(file, std::ios::binary) << std::string(changing_file_size, 'a');
    const std::uintmax_t size_after = GetParam().size_after;
    // The handler keeps a reference to file, which is declared before the server and so outlives
    // it. Growing the file appends zero bytes; shrinking it cuts off the tail.
    test_http_server server(answer_hello, nullptr, [&file, size_after](const recorded_request&) {
        std::filesystem::resize_file(file, size_after);
    });
    http_request request(server.url());
    request.add_mime_part(file, "", "").set_timeout(10);

    const http_response response = request.post("/upload", "");

    // The cast comes before the minus sign because the enum's underlying type may be unsigned, and
    // negating that would wrap to a large positive number.
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_READ_ERROR)) << response.body();
    // Only a part of the message is searched for, starting at the file's name, so the path of the
    // temporary folder does not matter.
    EXPECT_NE(response.body().find("trial.bin' of a multipart part changed size during the upload: " +
                                   std::string(GetParam().reason)),
              std::string::npos)
        << response.body();
    // The connection closed before the announced length was complete.
    EXPECT_TRUE(server.requests().empty());
}

// The texts spell out 2097155, the value of changing_file_size (2 * 1048576 + 3); changing the
// constant means changing both texts. The message names the size announced at the start, not the
// size the file has afterwards.
INSTANTIATE_TEST_SUITE_P(
    changes, http_multipart_changing_file,
    testing::Values(size_change_case{"grown", changing_file_size + 65536, "it grew beyond its 2097155 bytes"},
                    size_change_case{"truncated", 1000, "it ended after 1000 of its 2097155 bytes"}),
    [](const testing::TestParamInfo<size_change_case>& info) { return info.param.name; });

// A path that exists but is not a regular file. The device cases ignore the folder they are given
// and name the system's own devices.
struct irregular_part_case
{
    const char* name;
    // Puts the part's file in the folder and gives its path.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    // Inserted word for word into the expected message, article included.
    const char* kind;
};

void PrintTo(const irregular_part_case& c, std::ostream* os)
{
    *os << c.name;
}

class http_multipart_irregular_part : public testing::TestWithParam<irregular_part_case>
{
};

// In a child with a time limit: opening a FIFO without a writer used to wait for ever.
TEST_P(http_multipart_irregular_part, is_refused_before_anything_is_sent)
{
    const irregular_part_case& c = GetParam();
    ostrana_testing::temp_dir folder;
    // This regular part is added first, so the test also shows that one irregular part refuses the
    // whole upload, not just itself.
    std::ofstream(folder / "notes.txt") << "a regular part beside it";
    const std::filesystem::path file = c.make(folder.path());
    test_http_server server;
    // The whole message is compared: libcurl's text for the code, then the details line with the
    // path as the caller gave it.
    const std::string expected = std::string(curl_easy_strerror(CURLE_READ_ERROR)) + "\ndetails: the file '" +
                                 file.generic_string() + "' of a multipart part is " + c.kind +
                                 ", not a regular file";

    // The limit of 10 leaves room for the request's own timeout of 2, so that running into it
    // means a hang outside the transfer. The verdict travels back as the exit code, because an
    // expectation that failed in the child would not be recorded in this process.
    const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(10, [&] {
        http_request request(server.url());
        request.add_mime_part(folder / "notes.txt", "", "").add_mime_part(file, "", "").set_timeout(2);
        const http_response response = request.post("/upload", "");
        if (response.status_code() != -static_cast<std::int64_t>(CURLE_READ_ERROR))
            return 2;
        return response.body() == expected ? 0 : 3;
    });

    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0)
        << outcome.describe() << " (2: another status, 3: another text; expected: " << expected << ")";
    // The server lives in the parent, so its record can be read here after the child has ended.
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    kinds, http_multipart_irregular_part,
    testing::Values(
        irregular_part_case{"folder",
                            [](const std::filesystem::path& folder) {
                                std::filesystem::create_directory(folder / "takes");
                                return folder / "takes";
                            },
                            "a folder"},
        irregular_part_case{"fifo",
                            [](const std::filesystem::path& folder) {
                                // Nobody opens the FIFO for writing, which is the situation where
                                // a blocking open for reading would not return.
                                EXPECT_EQ(::mkfifo((folder / "stream.bin").c_str(), 0600), 0);
                                return folder / "stream.bin";
                            },
                            "a FIFO"},
        irregular_part_case{"dev_zero", [](const std::filesystem::path&) { return std::filesystem::path("/dev/zero"); },
                            "a character device"},
        irregular_part_case{"dev_null", [](const std::filesystem::path&) { return std::filesystem::path("/dev/null"); },
                            "a character device"},
        irregular_part_case{"link_to_a_folder",
                            [](const std::filesystem::path& folder) {
                                std::filesystem::create_directory(folder / "takes");
                                // The link is followed to decide the kind, hence "a folder", while
                                // the message still shows the path of the link itself.
                                std::filesystem::create_directory_symlink(folder / "takes", folder / "latest");
                                return folder / "latest";
                            },
                            "a folder"}),
    [](const testing::TestParamInfo<irregular_part_case>& info) { return info.param.name; });

// A kernel file sized 0 that has content: libcurl never reads a part announced empty, so it
// would go out empty with success.
TEST(http_multipart_announced_size, a_part_holding_more_than_its_size_announces_is_refused)
{
    const std::filesystem::path file = "/proc/cpuinfo";
    std::error_code error;
    // This overload reports failure through error instead of throwing, and returns the largest
    // value, so a missing file skips the test as well.
    if (std::filesystem::file_size(file, error) != 0 || error)
        GTEST_SKIP() << file << " is missing or announces its size here";
    test_http_server server;
    http_request request(server.url());
    request.add_mime_part(file, "", "").set_timeout(5);

    const http_response response = request.post("/upload", "");

    // The file counts as a regular one, so it gets past the check on the kind of file and has to
    // be refused for its content.
    EXPECT_EQ(response.status_code(), -static_cast<std::int64_t>(CURLE_READ_ERROR)) << response.body();
    EXPECT_EQ(response.body(), std::string(curl_easy_strerror(CURLE_READ_ERROR)) +
                                   "\ndetails: the file '/proc/cpuinfo' of a multipart part holds more than the 0 "
                                   "bytes its size announces");
    // An empty record tells the refusal apart from an upload that went out with an empty part.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

// Who may ask, what names and addresses reach, and what stays known about files.
#include "base/base.h"
#include "cloud.h"
#include <csignal>
#include <ctime>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

// SHA-256 of "abc", from FIPS 180-4's examples.
static const char ABC_HEX[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
static const char ABC_HEADER[] = "sha-256=:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:";

static size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        count++;
    return count;
}

TEST(Service, AsksForCredentials)
{
    Cloud cloud;
    const std::string root = cloud.root;
    const auto tool = [&](const std::string &option, const std::string &value) {
        return run_cloud({"--root", root, option, value}, "word\n");
    };
    EXPECT_EQ(tool("--add-account", "Bob@example.org").out, "account Bob@example.org\n");
    const std::string ann = tool("--token", "ann@example.org").out, bob = tool("--token", "bob@example.org").out;
    ASSERT_EQ(ann.size(), 65u);
    EXPECT_NE(ann, tool("--token", "ann@example.org").out);
    EXPECT_EQ(tool("--token", "eve@example.org").code, 1);
    // Not the token itself lies in the database.
    EXPECT_EQ(read_file(cloud.root / "velora-cloud.db").find(ann.substr(0, 64)), std::string::npos);

    const std::string token = ann.substr(0, 64);
    const auto basic = [](const std::string &user, const std::string &password) {
        return basic_authorization(user, password);
    };
    const std::pair<std::string, bool> cases[] = {
        {"Authorization: ", false},
        {"Authorization: Basic !!!", false},
        {"Authorization: Basic YW5uQGV4YW1wbGUub3Jn", false}, // no colon
        {basic("ann@example.org", ""), false},
        {basic("ann@example.org", "word"), false},
        {basic("eve@example.org", "secret"), false},
        {basic("ANN@example.org", "secret"), true},
        {basic("ann@example.org", std::string("secret\0x", 8)), false},
        {"Authorization: bearer " + token, true},
        {"Authorization: Bearer " + token.substr(1), false},
        {"Authorization: Bearer ", false},
        {"Authorization: Digest " + token, false},
    };
    for (const auto &[authorization, is_right] : cases) {
        SCOPED_TRACE(authorization);
        const Answer info = cloud.ask("GET", "/1/account/info", {authorization});
        EXPECT_EQ(info.status, is_right ? 200 : 401);
        EXPECT_EQ(info.headers.count("www-authenticate"), is_right ? 0u : 2u);
        EXPECT_EQ(cloud.ask("PUT", "/dav/file", {authorization}, "x").status, is_right ? 201 : 401);
        EXPECT_EQ(cloud.ask("DELETE", "/dav/file").status, is_right ? 204 : 404);
    }
    cloud.ask("PUT", "/dav/file", {}, "x");
    const Headers as_bob{"Authorization: Bearer " + bob.substr(0, 64)};
    EXPECT_EQ(cloud.ask("GET", "/1/account/info", as_bob).body,
              "{\"email\":\"bob@example.org\",\"display_name\":\"Bob\",\"used\":0,\"total\":53687091200}\n");
    EXPECT_EQ(cloud.ask("GET", "/dav/file", as_bob).status, 404);
}

TEST(Service, KeepsNamesAsTheyAre)
{
    Cloud cloud;
    const struct {
        std::string address, name; // an empty name: refused
        int status;
    } cases[] = {
        {"%3Cb%3Ebold%26%22'", "<b>bold&\"'", 201},
        {"line%0Abreak%09%01", "line\nbreak\t\x01", 201},
        {"%E9%A3%9F%F0%9F%8D%9C", "\xE9\xA3\x9F\xF0\x9F\x8D\x9C", 201},
        {".hidden", ".hidden", 201},
        {std::string(255, 'n'), std::string(255, 'n'), 201},
        {std::string(256, 'n'), "", 414},
        {"../../ann@example.org/x", "", 400},
        {"%2e%2e/x", "", 400},
        {".%2E/.%2e/tmp/x", "", 400},
        {"a/../../x", "", 400},
        {"a%2Fb", "", 400},
        {"a%00b", "", 400},
        {"a%ff", "", 400},
        {"none/x", "", 409},
    };
    size_t stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const int status = cloud.ask("PUT", "/dav/" + c.address, {}, c.address).status;
        // Dots may be resolved before the address is looked at, and then it lies outside /dav/.
        EXPECT_TRUE(status == c.status || (c.status == 400 && status == 404)) << status;
        if (c.name.empty())
            continue;
        stored++;
        EXPECT_EQ(read_file(cloud.file(c.name)), c.address);
        EXPECT_EQ(cloud.ask("GET", "/dav/" + c.address).body, c.address);
        const std::string listing = cloud.ask("PROPFIND", "/dav/", {"Depth: 1"}).body;
        std::string href = c.address; // what clients may leave bare the service still encodes
        if (const size_t quote = href.find('\''); quote != std::string::npos)
            href.replace(quote, 1, "%27");
        EXPECT_EQ(count_of(listing, "<D:href>/dav/" + href + "</D:href>"), 1u) << listing;
        EXPECT_EQ(count_of(listing, "<D:href>"), stored + 1);
    }
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::recursive_directory_iterator(cloud.root / "files"), {})),
              stored + 1);
    EXPECT_EQ(cloud.temporary_files(), 0u);
}

TEST(Service, FollowsNoLinkOutOfTheAccount)
{
    Cloud cloud;
    const fs::path outside = cloud.root.parent_path() / "outside";
    fs::create_directory(outside);
    write_file(outside / "secret", "kept");
    cloud.ask("MKCOL", "/dav/in/");
    fs::create_symlink(outside / "secret", cloud.file("in/file"));
    fs::create_symlink(outside, cloud.file("in/folder"));
    mkfifo(cloud.file("in/pipe").c_str(), 0600);
    cloud.ask("PUT", "/dav/ours", {}, "ours");
    const std::string to_link = "Destination: " + cloud.url + "/dav/in/";
    const struct {
        const char *method, *path;
        std::string header;
        int status;
    } cases[] = {
        {"GET", "/dav/in/file", "", 404},
        {"GET", "/dav/in/folder/secret", "", 404},
        {"PROPFIND", "/dav/in/folder/", "Depth: 1", 404},
        {"PUT", "/dav/in/file", "", 403},
        {"PUT", "/dav/in/pipe", "If-None-Match: *", 412},
        {"PUT", "/dav/in/folder/new", "", 409},
        {"DELETE", "/dav/in/folder/secret", "", 404},
        {"COPY", "/dav/in/file", to_link + "copy", 404},
        {"COPY", "/dav/ours", to_link + "file", 403},
        {"MOVE", "/dav/ours", to_link + "folder/secret", 409},
        {"COPY", "/dav/ours", "Destination: http://elsewhere.example/dav/x", 502},
        {"COPY", "/dav/ours", "Destination: /dav/%2e%2e/x", 502},
        {"MOVE", "/dav/in/", to_link + "self", 403},
        {"COPY", "/dav/in/", "Destination: /dav/copied", 201}, // without what is odd
        {"DELETE", "/dav/in/", "", 204},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloud.ask(c.method, c.path, {c.header.empty() ? "X-None: 1" : c.header}).status, c.status)
            << c.method << " " << c.path << " " << c.header;
    EXPECT_TRUE(fs::is_empty(cloud.file("copied")));
    EXPECT_FALSE(fs::exists(cloud.file("in")));
    EXPECT_EQ(read_file(outside / "secret"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
    EXPECT_EQ(read_file(cloud.file("ours")), "ours");
    EXPECT_EQ(cloud.used(), 4);
}

TEST(Service, KnowsDigests)
{
    Cloud cloud;
    const std::pair<std::string, int> cases[] = {
        {std::string("Repr-Digest: sha-512=:AAAA:, ") + ABC_HEADER, 201},
        {"Repr-Digest: sha-512=:AAAA:", 201}, // not one that we compute
        {"Repr-Digest: sha-256=:AAAAv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:", 400},
        {"Repr-Digest: sha-256=:ungW:", 400},
        {"Content-Range: bytes 0-2/9", 400},
        {"Content-Encoding: gzip", 415},
    };
    for (const auto &[header, status] : cases) {
        SCOPED_TRACE(header);
        const Answer put = cloud.ask("PUT", "/dav/abc", {header}, "abc");
        EXPECT_EQ(put.status, status);
        EXPECT_EQ(put.header("repr-digest"), status == 201 ? ABC_HEADER : "");
        EXPECT_EQ(cloud.ask("DELETE", "/dav/abc").status, status == 201 ? 204 : 404);
        EXPECT_EQ(cloud.temporary_files(), 0u);
    }

    cloud.ask("MKCOL", "/dav/one/");
    cloud.ask("PUT", "/dav/one/abc", {}, "abc");
    const auto properties = [&](const std::string &path) { return cloud.ask("PROPFIND", path, {"Depth: 0"}).body; };
    const auto patch = [&](const std::string &path, const std::string &update) {
        return cloud.ask("PROPPATCH", path, {}, "<propertyupdate xmlns='DAV:'>" + update + "</propertyupdate>");
    };
    const std::string note = "<note xmlns=\"urn:test\" xml:lang=\"en\">a&amp;b<i/></note>";
    EXPECT_EQ(patch("/dav/one/abc", "<set><prop>" + note + "</prop></set>").status, 207);
    // They go with the file wherever it goes.
    EXPECT_EQ(cloud.ask("MOVE", "/dav/one/", {"Destination: /dav/two"}).status, 201);
    EXPECT_EQ(cloud.ask("COPY", "/dav/two/", {"Destination: /dav/three"}).status, 201);
    EXPECT_EQ(cloud.ask("PUT", "/dav/four", {}, "xyz").status, 201);
    EXPECT_EQ(cloud.ask("COPY", "/dav/two/abc", {"Destination: /dav/four"}).status, 204);
    EXPECT_EQ(cloud.ask("MOVE", "/dav/two/abc", {"Destination: /dav/two"}).status, 403); // it would end itself
    cloud.stop(SIGKILL);
    cloud.start();
    for (const char *path : {"/dav/two/abc", "/dav/three/abc", "/dav/four"}) {
        const Answer head = cloud.ask("HEAD", path);
        EXPECT_EQ(head.header("repr-digest"), ABC_HEADER) << path;
        EXPECT_EQ(head.header("content-length"), "3") << path;
        EXPECT_EQ(count_of(properties(path), ABC_HEX) + count_of(properties(path), note), 2u) << properties(path);
    }
    // Nothing is left behind for a new file in the old place.
    fs::remove(cloud.file("three/abc"));
    cloud.ask("MKCOL", "/dav/one/");
    for (const char *path : {"/dav/one/abc", "/dav/three/abc"}) {
        cloud.ask("PUT", path, {}, "xyz");
        EXPECT_EQ(count_of(properties(path), "urn:test"), 0u) << path;
    }
    // Protected properties stay, and the others of the same request with them.
    const Answer refused = patch("/dav/four", "<remove><prop><note xmlns='urn:test'/></prop></remove>"
                                              "<set><prop><sha256 xmlns='urn:velora:dav'>0</sha256></prop></set>");
    EXPECT_EQ(count_of(refused.body, "403 Forbidden") + count_of(refused.body, "424 Failed"), 2u) << refused.body;
    EXPECT_EQ(count_of(properties("/dav/four"), note), 1u);
    const std::string entities =
        "<!DOCTYPE p [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><propfind xmlns='DAV:'><prop>&e;</prop></propfind>";
    EXPECT_EQ(cloud.ask("PROPFIND", "/dav/four", {"Depth: 0"}, entities).status, 400);

    // What somebody changed in the tree has no digest of ours, also when its size and time are the old ones.
    const fs::path file = cloud.file("four"), other = cloud.file("other");
    const auto time = fs::last_write_time(file);
    write_file(other, "xyz");
    fs::rename(other, file);
    fs::last_write_time(file, time);
    EXPECT_EQ(cloud.ask("GET", "/dav/four").header("repr-digest"), "");
    EXPECT_EQ(count_of(properties("/dav/four"), ABC_HEX), 0u);
}

TEST(Service, GivesPartsOfAFileAndOfWhatIsKnown)
{
    Cloud cloud;
    cloud.ask("PUT", "/dav/f", {}, "0123456789");
    const std::string etag = cloud.ask("HEAD", "/dav/f").header("etag");
    const struct {
        std::string header;
        int status;
        const char *body, *range;
    } rows[] = {
        {"Range: bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"Range: bytes=7-", 206, "789", "bytes 7-9/10"},
        {"Range: bytes=-3", 206, "789", "bytes 7-9/10"},
        {"Range: bytes=-30", 206, "0123456789", "bytes 0-9/10"},
        {"Range: bytes=8-99", 206, "89", "bytes 8-9/10"},
        {"Range: bytes=10-", 416, "", "bytes */10"},
        {"Range: bytes=-0", 416, "", "bytes */10"},
        {"Range: bytes=1-2,4-5", 200, "0123456789", ""},
        {"Range: bytes=-", 200, "0123456789", ""},
        {"If-None-Match: \"other\", " + etag, 304, "", ""},
        {"If-None-Match: W/" + etag, 200, "0123456789", ""},
        {"If-Match: \"other\"", 412, "", ""},
        {"If-Match: *", 200, "0123456789", ""},
        {"If-Modified-Since: Sunday, 06-Nov-94 08:49:37 GMT", 200, "0123456789", ""},
        {"If-Unmodified-Since: Sun Nov  6 08:49:37 1994", 412, "", ""},
    };
    for (const auto &row : rows) {
        const Answer answer = cloud.ask("GET", "/dav/f", {row.header});
        EXPECT_EQ(answer.status, row.status) << row.header;
        EXPECT_EQ(answer.body, row.body) << row.header;
        EXPECT_EQ(answer.header("content-range"), row.range) << row.header;
    }
    const std::string wanted =
        "<propfind xmlns='DAV:'><prop><getcontentlength/><none xmlns='urn:t'/><sha256 xmlns='urn:velora:dav'/></prop>"
        "</propfind>";
    const std::string list = cloud.ask("PROPFIND", "/dav/", {"Depth: 1"}, wanted).body;
    EXPECT_EQ(count_of(list, "<x:none xmlns:x=\"urn:t\"/>"), 2u) << list;
    EXPECT_EQ(count_of(list, "<V:sha256>84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882<"), 1u)
        << list;
}

TEST(Service, AnAddressExpires)
{
    Cloud cloud;
    cloud.ask("PUT", "/dav/clip.mp4", {}, "abc");
    const std::string json = cloud.ask("POST", "/1/media", {}, "{\"path\":\"/clip.mp4\",\"minutes\":1}").body;
    const size_t begin = json.find("/1/media"), end = json.find('"', begin);
    const std::string url = cloud.url + json.substr(begin, end - begin);
    // The service's own key, for an address of which the minute is over.
    Db db;
    ASSERT_TRUE(db.open(cloud.root / "velora-cloud.db", nullptr));
    Stmt secret(db, "SELECT value FROM secrets WHERE name = 'media'");
    ASSERT_TRUE(secret.row());
    const std::string key = secret.text(0), field = "&expires=", base = url.substr(0, url.find(field));
    const std::string account = base.substr(base.rfind('=') + 1);
    const auto address = [&](long long expires) {
        const std::string text = account + "\n" + std::to_string(expires) + "\nclip.mp4";
        g_autofree char *signature =
            g_compute_hmac_for_string(G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(key.data()), key.size(),
                                      text.data(), static_cast<gssize>(text.size()));
        return base + field + std::to_string(expires) + "&signature=" + signature;
    };
    EXPECT_EQ(address(std::stoll(url.substr(base.size() + field.size()))), url);
    EXPECT_EQ(ask_url("GET", address(time(nullptr) + 30)).status, 200);
    EXPECT_EQ(ask_url("GET", address(time(nullptr) - 1)).status, 403);
}

TEST(Service, ALockGoesWithItsFile)
{
    Cloud cloud;
    cloud.ask("MKCOL", "/dav/d/");
    const std::string body = "<lockinfo xmlns='DAV:'><lockscope><exclusive/></lockscope><locktype><write/></locktype>"
                             "</lockinfo>";
    for (const std::string removed : {"/dav/d/f", "/dav/d/"}) {
        cloud.ask("MKCOL", "/dav/d/");
        cloud.ask("PUT", "/dav/d/f", {}, "x");
        const std::string token = cloud.ask("LOCK", "/dav/d/f", {"Timeout: Second-600"}, body).header("lock-token");
        ASSERT_NE(token, "");
        EXPECT_EQ(cloud.ask("PUT", "/dav/d/f", {}, "y").status, 423);
        EXPECT_EQ(cloud.ask("DELETE", removed).status, 423);
        EXPECT_EQ(cloud.ask("DELETE", removed, {"If: <" + cloud.url + "/dav/d/f> (" + token + ")"}).status, 204);
        cloud.ask("MKCOL", "/dav/d/");
        EXPECT_EQ(cloud.ask("PUT", "/dav/d/f", {}, "y").status, 201) << removed;
    }
}

/*
 * Decodes a request head in one pass and keeps no state between calls: after an incomplete answer
 * the caller passes the same bytes again with what has arrived since. Blank lines are skipped,
 * requestLine turns the next line into a request, and the loop adds headers until an empty line.
 * The host count and the clash of a length with a transfer coding are judged only after that line,
 * since headers come in any order. The first broken rule ends the decoding, even when the rest of
 * the head has not arrived.
 */
#include "web/HttpRequest.h"

#include <algorithm>
#include <limits>

namespace tarnwick::web {
namespace {

constexpr HttpRefusal badRequest(std::string_view detail)
{
    return {400, "Bad Request", detail};
}

bool isTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61). The neighbours of the capitals stay out:
    // '@' becomes 0x60, one below 'a', and '[' becomes 0x7b, one above 'z'.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isToken(std::string_view s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar((unsigned char)c); });
}

// Visible characters, space, tab and bytes above 127 (obsolete text, taken as opaque).
bool isFieldValueChar(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A line ends at LF; a CR just before it belongs to the ending. A CR anywhere else is refused,
// since parsers that disagree about bare CRs are how requests get smuggled past proxies.
struct Line {
    std::string_view text;
    std::size_t next = 0; // offset after the ending
};

std::optional<Line> lineAt(std::string_view bytes, std::size_t from)
{
    const std::size_t lf = bytes.find('\n', from);
    if (lf == std::string_view::npos) return std::nullopt;
    std::size_t end = lf;
    // The test against from keeps the look-back inside this line; for an LF at offset 0, end - 1
    // would wrap round to a huge index.
    if (end > from && bytes[end - 1] == '\r') --end;
    return Line{bytes.substr(from, end - from), lf + 1};
}

bool hasBareCR(std::string_view line)
{
    return line.find('\r') != std::string_view::npos;
}

std::optional<std::uint64_t> decimal(std::string_view s)
{
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so
    // the sum below cannot wrap. Leading zeros count towards the nineteen.
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

// The request line: METHOD SP target SP HTTP/1.x, single spaces.
std::variant<HttpRequest, HttpRefusal> requestLine(std::string_view line)
{
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last)
        return badRequest("The request line is not a method, a target and a version.");
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!isToken(method)) return badRequest("The method is not a token.");
    if (target.empty() || target.find(' ') != std::string_view::npos)
        return badRequest("The request line is not a method, a target and a version.");
    // Bytes above 127 fail whether char is signed or not: as negative values they miss the lower
    // bound, as positive ones the upper.
    if (!std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return badRequest("The target holds characters a URL may not.");
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' ||
        version[5] > '9' || version[7] < '0' || version[7] > '9')
        return badRequest("The version is not HTTP/x.y.");
    if (version[5] != '1')
        return HttpRefusal{505, "HTTP Version Not Supported", "Only HTTP/1.x is spoken here."};

    HttpRequest request;
    request.method = std::string(method);
    request.minorVersion = version[7] - '0';
    std::string_view pathAndQuery = target;
    if (target.front() != '/') {
        // The absolute form a client sends to a proxy; servers take it too. Only the path counts.
        const std::size_t scheme = target.find("://");
        // isToken also refuses an empty scheme. A target such as "*" or "host:443" has no "://"
        // and is refused here too.
        if (scheme == std::string_view::npos || !isToken(target.substr(0, scheme)))
            return badRequest("The target is neither a path nor an absolute URL.");
        // Starting three characters on skips the slashes of the separator itself. A URL that ends
        // after its host gets the path "/".
        const std::size_t slash = target.find('/', scheme + 3);
        pathAndQuery = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // Starting with "/" either way, the path is never empty.
    request.path = std::string(pathAndQuery.substr(0, pathAndQuery.find('?')));
    if (request.path.find('#') != std::string::npos)
        return badRequest("A fragment is never sent to a server.");
    return request;
}

} // namespace

// The comparison is exact and relies on decodeHttpRequest storing names in lower case. The pointer
// refers into headers, so changing that vector or destroying the request can invalidate it.
const std::string* HttpRequest::header(std::string_view name) const
{
    for (const HttpHeader& h : headers)
        if (h.name == name) return &h.value;
    return nullptr;
}

bool HttpRequest::hasToken(std::string_view name, std::string_view token) const
{
    for (const HttpHeader& h : headers) {
        if (h.name != name) continue;
        std::string_view rest = h.value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            // With no comma left, substr takes the whole remainder, so the last item is tested
            // before the break. Headers repeated under one name are searched in turn.
            if (equalsIgnoringCase(trimmed(rest.substr(0, comma)), token)) return true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

HttpDecodeResult decodeHttpRequest(std::string_view all, const HttpLimits& limits)
{
    // Only the bounded head is ever looked at; anything after it is the caller's.
    const std::string_view bytes = all.substr(0, std::min(all.size(), limits.maxHeadBytes));
    // At the limit, waiting cannot help, because bytes is already as long as it may become. A
    // missing line ending then means a refusal; a head of exactly maxHeadBytes still decodes,
    // since its lines are all found.
    const bool atLimit = all.size() >= limits.maxHeadBytes;

    // Empty lines before the request line are skipped, as a lenient server should.
    std::size_t at = 0;
    std::optional<Line> line = lineAt(bytes, at);
    while (line && line->text.empty()) {
        // Skipped blank lines still count towards maxHeadBytes and, through at, towards consumed.
        at = line->next;
        line = lineAt(bytes, at);
    }
    if (!line) {
        if (!atLimit) return HttpIncomplete{};
        return HttpRefusal{414, "URI Too Long", "The request line is longer than this server takes."};
    }
    if (hasBareCR(line->text)) return badRequest("A line holds a carriage return of its own.");

    auto first = requestLine(line->text);
    if (auto* refusal = std::get_if<HttpRefusal>(&first)) return *refusal;
    HttpRequest request = std::move(std::get<HttpRequest>(first));
    at = line->next;

    std::optional<std::uint64_t> length;
    bool coded = false;
    int hosts = 0;
    for (;;) {
        line = lineAt(bytes, at);
        if (!line) {
            if (!atLimit) return HttpIncomplete{};
            return HttpRefusal{431, "Request Header Fields Too Large",
                               "The request's headers are larger than this server takes."};
        }
        at = line->next;
        const std::string_view text = line->text;
        if (text.empty()) break; // the end of the head
        if (hasBareCR(text)) return badRequest("A line holds a carriage return of its own.");
        if (text.front() == ' ' || text.front() == '\t')
            return badRequest("A header is folded over several lines.");
        // Tested before the header is added: with the default of 64, the 64th is kept and the 65th
        // refused.
        if (request.headers.size() >= limits.maxHeaders)
            return HttpRefusal{431, "Request Header Fields Too Large",
                               "The request has more headers than this server takes."};
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return badRequest("A header line has no colon.");
        const std::string_view name = text.substr(0, colon);
        // A space before the colon, as in "Host : a", stays part of the name and is refused here.
        if (!isToken(name)) return badRequest("A header's name is not a token.");
        const std::string_view value = trimmed(text.substr(colon + 1));
        if (!std::all_of(value.begin(), value.end(),
                         [](char c) { return isFieldValueChar((unsigned char)c); }))
            return badRequest("A header's value holds control characters.");
        HttpHeader header{lowered(name), std::string(value)};

        if (header.name == "host") ++hosts;
        if (header.name == "content-length") {
            // Several lengths that disagree make the body's end ambiguous.
            const auto n = decimal(value);
            // A repeated length is accepted when the numbers match, so "5" and "05" agree while
            // "5" and "6" do not. A list such as "5, 5" already fails in decimal.
            if (!n || (length && *length != *n)) return badRequest("The body's length is not one number.");
            length = n;
        }
        if (header.name == "transfer-encoding") coded = true;
        request.headers.push_back(std::move(header));
    }
    if (coded && length) return badRequest("The body has both a length and a transfer coding.");
    // HTTP/1.0 may leave the host out; from 1.1 on, none is refused just as two are.
    if (request.minorVersion >= 1 && hosts != 1)
        return badRequest("An HTTP/1.1 request names its host once.");
    if (hosts > 1) return badRequest("The request names its host more than once.");
    // An explicit length of 0 announces no body, while a transfer coding does so whatever its
    // value.
    request.announcesBody = coded || length.value_or(0) > 0;
    return HttpDecoded{std::move(request), at};
}

HttpDecodeResult decodeHttpRequest(std::span<const std::uint8_t> bytes, const HttpLimits& limits)
{
    // The view copies nothing. A decoded request holds its own strings, so it can outlive bytes,
    // and a refusal's texts are literals.
    return decodeHttpRequest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             limits);
}

} // namespace tarnwick::web

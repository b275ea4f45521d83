/*
 * Writes the JSON texts that carry the clock to the pages and decodes the one message a page may
 * send back. Server times go through millisecondsSince, so a server must pass the same epoch
 * throughout or its pages would mix two time scales. The block embedded in a page is joined as
 * text: initialFace leaves an object open, and appendInitialState must complete it.
 */
#include "web/WebMessages.h"

#include "clock/StateBadges.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarnwick::web {

using json = nlohmann::json;

double millisecondsSince(Instant epoch, Instant at)
{
    return elapsedSeconds(epoch, at) * 1000;
}

// Sent as a string because a browser's numbers are exact only up to 2^53, which a count of
// nanoseconds passes after about 104 days.
std::string epochName(Instant epoch)
{
    return std::to_string(epoch.nanoseconds);
}

std::string stateMessage(const ViewCourse& view, Instant epoch, Instant now)
{
    // Made an array up front: a course with no pieces is then written as [], where a default json
    // value would give null.
    json pieces = json::array();
    // Entry i of secondsHand belongs to piece i, so the two must stay in step.
    for (std::size_t i = 0; i < view.course.count; ++i) {
        const ClockCourse::Piece& p = view.course.pieces[i];
        pieces.push_back({{"t", millisecondsSince(epoch, p.from)},
                          {"s", p.seconds},
                          {"r", p.rate},
                          {"m", p.multiplier},
                          {"live", p.live},
                          {"paused", p.paused},
                          {"stopped", p.stopped},
                          {"secondsHand", view.secondsHand[i]},
                          {"badges", stateBadges(view.course, i)}});
    }
    json m;
    m["type"] = "state";
    m["epoch"] = epochName(epoch);
    m["sent"] = millisecondsSince(epoch, now);
    m["pieces"] = std::move(pieces);
    return m.dump();
}

std::string syncReply(double client, Instant epoch, Instant now)
{
    json m;
    m["type"] = "sync";
    m["epoch"] = epochName(epoch);
    m["client"] = client;
    m["server"] = millisecondsSince(epoch, now);
    return m.dump();
}

namespace {

// "</" would end the script element early; "<\/" is the same string to JSON.
void escapeForScript(std::string& text, std::size_t from)
{
    // The search resumes three characters on, just past the "<\/" it has written.
    for (std::size_t at = text.find("</", from); at != std::string::npos; at = text.find("</", at + 3))
        text.replace(at, 2, "<\\/");
}

} // namespace

std::string initialFace(std::string_view faceMessage)
{
    // The face and the state are JSON objects already: they go in as the socket sends them, not
    // parsed and written again, under keys in the sorted order every object of ours is written in.
    std::string text;
    text.reserve(faceMessage.size() + 24);
    text += R"({"face":)";
    text += faceMessage;
    text += R"(,"server":)";
    escapeForScript(text, 0);
    return text;
}

void appendInitialState(std::string& out, std::string_view stateMessage, Instant epoch, Instant now)
{
    // Escaping starts here because out may already hold the page's own HTML, whose closing tags
    // must stay as they are.
    const std::size_t from = out.size();
    out += json(millisecondsSince(epoch, now)).dump();
    out += R"(,"state":)";
    out += stateMessage;
    out += '}';
    escapeForScript(out, from);
}

std::string initialBlock(std::string_view faceMessage, std::string_view stateMessage, Instant epoch,
                         Instant now)
{
    std::string text = initialFace(faceMessage);
    appendInitialState(text, stateMessage, epoch, now);
    return text;
}

std::variant<SyncRequest, ViewerMessageError> decodeViewerMessage(std::string_view text)
{
    // Tested before parsing, which bounds the parser's work.
    if (text.size() > maxViewerMessageBytes) return ViewerMessageError::tooLong;
    const json m = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (m.is_discarded()) return ViewerMessageError::notJSON;
    // Exactly two keys: {"type":"sync","client":5,"x":1} has three and is unknown.
    if (!m.is_object() || m.size() != 2) return ViewerMessageError::unknown;
    const auto type = m.find("type");
    const auto client = m.find("client");
    // The end tests must come first, since the later ones dereference the iterators.
    if (type == m.end() || client == m.end() || !type->is_string() || *type != "sync" || !client->is_number())
        return ViewerMessageError::unknown;
    const double value = client->get<double>();
    if (!std::isfinite(value)) return ViewerMessageError::unknown;
    return SyncRequest{value};
}

} // namespace tarnwick::web

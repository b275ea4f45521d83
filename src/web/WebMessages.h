#pragma once
// The messages of the clock's WebSocket. The server sends the clock's course ("state"), the face
// ("face") and answers to the page's time exchanges ("sync"); the page sends only those exchanges.
// Instants travel as milliseconds since the server's own epoch (its start), so that they stay exact
// in a browser's numbers however long the machine has been up.
#include "clock/Instant.h"
#include "web/ViewCourse.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick::web {

// Anything longer from a page is not one of its messages: the socket refuses it unread.
inline constexpr std::size_t maxViewerMessageBytes = 256;

double millisecondsSince(Instant epoch, Instant at);
// Names the server's start in every message that carries its time: a page that reconnects to a
// restarted server learns not to mix its old offset with the new server's times.
std::string epochName(Instant epoch);

// {"type":"state","epoch":name,"sent":ms,"pieces":[{"t":ms,"s":seconds,"r":rate,"m":multiplier,"live":...,
//  "badges":["Paused"]}]}
std::string stateMessage(const ViewCourse& view, Instant epoch, Instant now);

// The page's clock at sending, echoed with the server's: {"type":"sync","epoch":name,"client":c,"server":ms}.
std::string syncReply(double client, Instant epoch, Instant now);

// What the page embeds so that it can draw before its socket is open: the face and state messages
// as the socket sends them (JSON objects, put in unread) and the server's time when the page left,
// {"face":...,"server":ms,"state":...}, as JSON that is safe inside a script element (no "</").
std::string initialBlock(std::string_view faceMessage, std::string_view stateMessage, Instant epoch,
                         Instant now);
// The same in two parts, so that the face's part is made once per face: the block's start up to
// the server's time, and the rest appended to it.
std::string initialFace(std::string_view faceMessage);
void appendInitialState(std::string& out, std::string_view stateMessage, Instant epoch, Instant now);

// The one message a page sends: {"type":"sync","client":<its clock, finite>}.
struct SyncRequest {
    double client = 0;
    friend bool operator==(const SyncRequest&, const SyncRequest&) = default;
};

enum class ViewerMessageError { tooLong, notJSON, unknown };

std::variant<SyncRequest, ViewerMessageError> decodeViewerMessage(std::string_view text);

} // namespace tarnwick::web

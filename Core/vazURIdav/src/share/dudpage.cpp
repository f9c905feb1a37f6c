/*
 * Builds the share server's single HTML page as one string: inline style, markup for each
 * catalogued entry, and an inline script that finishes the page in the browser. escapeHtml guards
 * each catalogue string before it enters the markup, and sizeText, durationText and utcText turn
 * numbers into text without any locale. For each entry, pageHtml writes one of three players: a TS
 * player that fetches /play only on demand, a video from /file, or a linked image. The script then
 * rewrites the dates, fills in unknown durations and swaps unplayable videos for their thumbnails.
 */
#include "share/dudpage.h"

#include "share/dudrequest.h"

#include <cstdio>
#include <ctime>

namespace zd::share
{

namespace
{

// Replaces the five characters that could end element text or a double- or single-quoted attribute
// with entities; '&' becomes "&amp;", so any entity already in the text stays literal. Every other
// byte, UTF-8 included, passes through unchanged.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Numbers for people, but formatted without the locale: a page is read on
// phones whatever language the program runs in.
std::string sizeText(int64_t bytes)
{
    // A negative size prints as the word "missing" rather than as a number.
    if (bytes < 0)
        return "missing";
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    int unit = 0;
    int64_t whole = bytes;
    int64_t scale = 1;
    // Divides down until the value is under 1024 or the unit reaches TB, the last one; scale keeps
    // the divisor. For 1536 bytes, whole becomes 1, scale 1024 and unit 1 (KB).
    while (whole >= 1024 && unit < 4) {
        whole /= 1024;
        scale *= 1024;
        ++unit;
    }
    // One decimal, rounded.
    const int64_t tenths = bytes / scale * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
    // tenths is the whole units times ten plus the remainder's tenths, rounded half up. For 1536
    // bytes this is 10 + (512*10 + 512)/1024 = 10 + 5 = 15, printed as "1.5 KB".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

std::string durationText(int seconds)
{
    char text[32];
    // Hours are not capped; minutes and seconds wrap at 60. So 3725 gives "1:02:05", and 125 gives
    // "2:05" with no hour field.
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", h, m, s);
    else
        std::snprintf(text, sizeof text, "%d:%02d", m, s);
    return text;
}

// A time in UTC, as the markup gives it to machines (ISO 8601) or as the
// page shows it. The formats stay literals, where the compiler checks them.
enum class UtcForm { Iso, Shown };
std::string utcText(int64_t secondsSince1970, UtcForm form)
{
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm utc {
    };
    char text[32] = {};
    // gmtime_r converts without the local time zone or shared static state. If it fails, strftime
    // is skipped, and the zero-filled buffer yields an empty string.
    if (gmtime_r(&t, &utc)) {
        if (form == UtcForm::Iso)
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        else
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    }
    return text;
}

// Dates in the viewer's time zone; a duration the description did not give,
// from the recording itself; the thumbnail, at its own size, in place of a
// recording the browser cannot play.
const char* const kPageScript =
    "function two(n){return (n<10?'0':'')+n}\n"
    "function span(s){s=Math.round(s);var h=Math.floor(s/3600),m=Math.floor(s/60)%60;"
    "return (h?h+':'+two(m):m)+':'+two(s%60)}\n"
    "document.querySelectorAll('time[datetime]').forEach(function(t){"
    "var d=new Date(t.getAttribute('datetime'));"
    "if(!isNaN(d))t.textContent=d.toLocaleString([],{dateStyle:'medium',timeStyle:'short'})});\n"
    "document.querySelectorAll('.entry video').forEach(function(v){"
    "var e=v.closest('.entry');"
    "v.addEventListener('loadedmetadata',function(){"
    "var d=e.querySelector('.duration[data-unknown]');"
    "if(d&&isFinite(v.duration)){d.textContent=span(v.duration);d.removeAttribute('data-unknown')}}"
    ");"
    "v.addEventListener('error',function(){"
    "e.querySelector('.note').hidden=false;var i=new Image();i.className='thumb';i.alt='';"
    "i.onerror=function(){i.remove()};i.src='/thumb/'+e.dataset.id;v.replaceWith(i)})});\n";

} // namespace

// Each entry's id and name are escaped once and then reused in every attribute, link and text that
// follows.
std::string pageHtml(const DudEntries& entries, bool live)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta name=\"color-scheme\" content=\"dark\">"
        "<title>Vudaz Iveravovi Vuvev</title><style>\n"
        "*{box-sizing:border-box}\n"
        "body{margin:0;font:15px/1.4 system-ui,sans-serif;background:#18191b;color:#e8e8e8;"
        "-webkit-text-size-adjust:100%}\n"
        "header{padding:14px 16px;background:#232528;border-bottom:1px solid #34363a}\n"
        "h1{margin:0;font-size:1.15rem;font-weight:600}\n"
        "h2{margin:0 0 8px;font-size:1rem;font-weight:600}\n"
        "main{max-width:1400px;margin:0 auto;padding:12px}\n"
        "a{color:#8cc8ff}\n"
        ".live,.entry{background:#232528;border-radius:10px;overflow:hidden;min-width:0}\n"
        ".live{margin:0 0 16px;padding:12px}\n"
        ".live .frame{max-width:960px;border-radius:6px}\n"
        "#files{list-style:none;margin:0;padding:0;display:grid;gap:12px;"
        "grid-template-columns:repeat(auto-fill,minmax(min(100%,320px),1fr))}\n"
        ".frame{background:#000;aspect-ratio:16/9;display:flex;align-items:center;"
        "justify-content:center;overflow:hidden}\n"
        ".frame>a{display:contents}\n"
        ".frame video,.frame .picture{display:block;width:100%;height:100%;object-fit:scale-down}\n"
        ".frame .thumb{display:block;max-width:100%;height:auto}\n"
        ".about{padding:8px 12px 12px}\n"
        ".name{display:block;font-weight:600;text-decoration:none;overflow-wrap:anywhere}\n"
        ".meta{list-style:none;margin:4px 0 0;padding:0;display:flex;flex-wrap:wrap;"
        "gap:2px 14px;color:#a9adb3;font-size:.85rem}\n"
        ".note,.empty{color:#a9adb3;font-size:.85rem;margin:8px 0 0}\n"
        "</style></head><body>\n"
        "<header><h1>Vudaz Iveravovi Vuvev</h1></header>\n<main>\n";
    // The live player plays /preview.mp4, the MP4 form of the broadcast; it starts muted so that
    // autoplay is allowed. The link to /preview offers the raw TS stream.
    if (live)
        html += "<section class=\"live\"><h2>Live picture</h2><div class=\"frame\">"
                "<video id=\"live\" autoplay muted playsinline controls "
                "src=\"/preview.mp4\"></video></div>"
                "<p class=\"note\">Turn the sound on in the player. Where this browser "
                "cannot play a live stream in the page, open "
                "<a href=\"/preview\">the live stream</a> in a media player "
                "instead.</p></section>\n";
    html += "<ul id=\"files\">\n";
    // Walks the entries back to front, so the last catalogued entry appears first on the page.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string id = escapeHtml(it->id);
        const std::string name = escapeHtml(it->name);
        // data-id is what the script reads to build the thumbnail URL when a video fails to play.
        html += "<li class=\"entry\" data-id=\"" + id + "\">";
        // The picture itself, and a recording's own first frame: both are
        // sharper than the small thumbnail, which stays, at its own size, for
        // recordings the browser cannot play. A TS recording is remuxed only
        // once asked to play (each remux holds one of the server's
        // connections): until then its thumbnail stands in.
        if (isTsRecording(*it))
            html += "<div class=\"frame\" style=\"background:#000 url('/thumb/" + id +
                    "') center no-repeat\"><video controls playsinline preload=\"none\" "
                    "src=\"/play/" +
                    id + "\"></video>";
        else if (it->video)
            html += "<div class=\"frame\"><video controls playsinline preload=\"metadata\" "
                    "src=\"/file/" +
                    id + "#t=0.1\"></video>";
        else
            html += "<div class=\"frame\"><a href=\"/file/" + id +
                    "\"><img class=\"picture\" alt=\"" + name + "\" loading=\"lazy\" src=\"/file/" +
                    id + "\"></a>";
        // The time element carries the ISO form for the script to parse. Its text is the readable
        // UTC form, which stays if the script does not run or the date fails to parse.
        html += "</div><div class=\"about\"><a class=\"name\" href=\"/file/" + id + "\">" + name +
                "</a><ul class=\"meta\"><li class=\"date\"><time datetime=\"" +
                utcText(it->addedTime, UtcForm::Iso) + "\">" +
                // Until the page's script puts it in the viewer's time zone.
                utcText(it->addedTime, UtcForm::Shown) + "</time></li><li class=\"size\">" +
                sizeText(it->bytes) + "</li>";
        // A negative duration means unknown. It shows a dash marked data-unknown, which the script
        // replaces from the video's metadata once that loads.
        if (it->video)
            html += it->durationSeconds >= 0
                        ? "<li class=\"duration\">" + durationText(it->durationSeconds) + "</li>"
                        : std::string("<li class=\"duration\" data-unknown>&ndash;</li>");
        html += "</ul>";
        // The note starts hidden. The script reveals it on the video's error event, when it also
        // puts the thumbnail in the video's place.
        if (it->video)
            html += "<p class=\"note\" hidden>This browser cannot play this recording in the "
                    "page: open or download it with the link above.</p>";
        html += "</div></li>\n";
    }
    html += "</ul>\n";
    if (entries.empty())
        html += "<p class=\"empty\">Nothing has been captured yet.</p>\n";
    // The script comes last, so the time, video and entry elements it queries already exist when
    // it runs.
    html += "</main>\n<script>\n" + std::string(kPageScript) + "</script>\n</body></html>\n";
    return html;
}

} // namespace zd::share

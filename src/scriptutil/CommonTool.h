#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundles/AssetBundleLoad.h"
#include "engine/Math.h"

namespace engine {
class Asset;
class AudioSource;
class Node;
class Transform;
namespace ui {
class RectTransform;
}
} // namespace engine

namespace Zentrik::Game {

// Small stateless services for scripts and host code: resources by type, time stamps and date
// texts, '#'-separated lists, text encodings, placeholder formatting, preferences, device facts,
// the login token, gzip text, distances, emoji stripping and UI coordinates.
//
// Failures (a malformed number list, a bad date stamp, text that is not base64 or not gzip, a
// bad format item, a missing deployment setting) throw engine::HostError.
class CommonTool {
public:
    static constexpr double EARTH_RADIUS = 6371004.0;  // metres

    // ---- resources ----
    // The asset at `resPath` of the given type (a type name: "texture", "gameobject", ...), or
    // none for an empty path. `newFileName` receives the asset name the loader used.
    static std::shared_ptr<engine::Asset> LoadResource(const std::string& resPath, const std::string& type,
                                                       std::string& newFileName);
    static std::shared_ptr<engine::Asset> LoadResource(const std::string& resPath, const std::string& type);
    static std::shared_ptr<engine::Asset> LoadResource(const std::string& resPath, Bundle::LoadBundleType type);
    // The name of a bundle type's member ("texture", "gameobject", ...).
    static std::string BundleTypeName(Bundle::LoadBundleType type);
    // A new node "SourceObj" carrying a new audio source; returns the audio source.
    static engine::AudioSource* AddAudioSource();

    // ---- time ----
    // Seconds (milliseconds) from 1970-01-01 00:00 UTC seen as local time to the current local
    // time, truncated toward zero.
    static int64_t GetTimeStamp();
    static int64_t GetTimeStampMs();
    // Seconds from 1970-01-01 08:00:00 to the date-time given as ticks (100 ns since 0001-01-01
    // 00:00, the Ticks of a script DateTime), rounded to the nearest whole number, halves to even.
    // Throws when the result does not fit a 32-bit integer.
    static int32_t GetTimeStamp(int64_t dateTimeTicks);
    // The current local date-time as ticks (100 ns since 0001-01-01 00:00).
    static int64_t GetDateTicks();
    // "yyyy/MM/dd/ HH:mm:ss" of 1970-01-01 00:00 UTC seen as local time plus `timeStamp` seconds
    // (a decimal integer text). Throws for a text that is not an integer or a date out of range.
    static std::string ConvertStringToDateTime(const std::string& timeStamp);

    // ---- texts and lists ----
    // The parts of `resStr` between '#' separators; empty parts are kept.
    static std::vector<std::string> GetListStringByStr(std::string_view resStr);
    // Every part that reads as a 32-bit integer, in order; other parts are skipped.
    static std::vector<int32_t> GetListIntByStr(std::string_view resStr);
    // (x, y, z) from the first three parts read as floats ('.' decimal point). Throws for fewer
    // than three parts or a part that is not a number.
    static engine::Vector3 GetVector3ByStr(std::string_view resStr);
    // UTF-8 bytes of the text (the same bytes), and text from UTF-8 bytes (invalid sequences
    // become U+FFFD).
    static std::string GetByte(std::string_view str);
    static std::string ByteToString(std::string_view bytes);
    // Lowercase hex MD5 of the text's ASCII bytes.
    static std::string GetMD5(std::string_view resStr);
    // Composite formatting of `content` with the '|'-separated parts of `tempParame` as the
    // arguments: {index[,alignment][:format]}, "{{" and "}}" for braces. Throws for a malformed
    // item or an index without an argument.
    static std::string StringFormat(std::string_view content, std::string_view tempParame);
    // `str` with the placeholders {0}..{9} replaced by the parameters (see the .cpp for the
    // scanning rule the localised texts rely on).
    static std::string FormatStr(std::string str, const std::vector<std::string>& param);
    // The text without the characters outside the Basic Multilingual Plane.
    static std::string ReturnStrWithoutEmoji(std::string_view str);
    // The text without U+1F1EB (regional indicator F).
    static std::string ContainsInvalidSymbol(std::string_view str);
    // Base64 text of gzip data to the text it holds (UTF-8 unless a byte-order mark says otherwise).
    static std::string Decompress(std::string_view str);

    // ---- preferences ----
    static int32_t GetIntPlayerPrefs(const std::string& key, int32_t def);
    static float GetFloatPlayerPrefs(const std::string& key, float def);
    static std::string GetStringPlayerPrefs(const std::string& key, const std::string& def = "");
    static void SetIntPlayerPrefs(const std::string& key, int32_t value);
    static void SetFloatPlayerPrefs(const std::string& key, float value);
    static void SetStringPlayerPrefs(const std::string& key, const std::string& value);

    // ---- device and scene ----
    // The device's system language name (one of the known names, else "Unknown").
    static std::string GetSystemLanguage();
    // platform code # device name # operating system # device unique identifier; the code is 1
    // on Android, 2 on iOS, 3 in the Windows editor, 0 elsewhere.
    static std::string GetSystemInfo();
    static int PlatformCode();
    // The operating-system text of this machine.
    static std::string OperatingSystem();
    // Base64 of (baseStr, or the device identifier when absent) + the deployment's token suffix
    // ("loginTokenSuffix"). Throws when the app package sets no suffix.
    static std::string GetLoginToken(const std::optional<std::string>& baseStr = std::nullopt);
    static bool IsActiveScene(const std::string& sceneName);
    // Kept for scripts that still call it: does nothing.
    static void GetMacAddress() {}

    // ---- geometry and UI ----
    static float GetSqrDis(engine::Vector3 from, engine::Vector3 to);
    static double Rad(double d);
    // Great-circle (haversine) distance in metres between two points in degrees.
    static double GetDistance(double lat1, double lng1, double lat2, double lng2);
    // The point, local to the canvas's rectangle, of the node's position (x, y) taken as a screen
    // point, through the camera on the canvas's node (none: the screen is the canvas space).
    // (0, 0) when either is missing or the point does not reach the canvas plane.
    static engine::Vector2 GetCanvas2DPosition(engine::Node* canvas, engine::Transform* cankaoObj);
    // Writes an empty XML document (declaration, <Root>, </Root>) at the path unless a file is
    // there. Throws when the file cannot be written.
    static void InitBaseXmlData(const std::string& filePath);
};

} // namespace Zentrik::Game

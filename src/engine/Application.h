#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Where the host runs. Every platform rule of the host can be exercised on the desktop by
// choosing the identity as a setting of the run.
enum class RuntimePlatform { Android, IPhonePlayer, WindowsPlayer, WindowsEditor, OSXEditor, LinuxPlayer };

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

const char* PlatformName(RuntimePlatform p);
bool ParsePlatform(const std::string& text, RuntimePlatform& out);
const char* ReachabilityName(NetworkReachability r);
bool ParseReachability(const std::string& text, NetworkReachability& out);

// Application facts and actions; all are settings of the run (the desktop app fills them from
// its command line, tests set them directly).
class Application {
public:
    static RuntimePlatform platform;
    static bool isPlaying;                   // the game loop runs (false: an editor not playing)
    static std::string version;              // the installed package's version name
    static std::string packageFolder;        // the app package
    static std::string persistentDataPath;   // writable data folder, no trailing separator
    static std::string streamingAssetsPath;  // read-only content inside the package
    static std::string dataPath;             // the application's data folder
    static std::string builtInPath;          // built-in resources of the package
    static NetworkReachability internetReachability;
    static std::string deviceName;
    static std::string deviceUniqueIdentifier;
    static std::string systemLanguage;
    static std::string clipboard;            // the system copy buffer of the desktop build

    static bool isEditor() {
        return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor;
    }
    static bool isMobilePlatform() {
        return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
    }

    // Opens an http or https URL with the desktop's opener (default "xdg-open"); any other
    // scheme is refused with a log line. Returns whether the opener was started.
    static bool OpenURL(const std::string& url);
    static std::string urlOpener;                     // program run with the URL as its argument
    static std::vector<std::string> openedUrls;       // every URL handed to the opener

    // Asks the app to quit: the desktop loop ends after the current frame.
    static void Quit(int exitCode = 0);
    static bool quitRequested;
    static int quitExitCode;
    static std::function<void(int)> onQuit;

    // Restores every setting to its default (tests).
    static void ResetSettings();
};

} // namespace engine

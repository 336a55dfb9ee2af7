#pragma once
// Base addresses of the outside services the game talks to. They come from "config.json"
// at the resource root; the desktop host may override any of them (command line) before or
// after the file is read. Defaults point at the local reference server.
//
// config.json:
//   { "gameServer": "...", "initService": "...", "shareService": "...",
//     "facebookPictureService": "...", "makerSite": "..." }

#include <string>

class QVSettings {
public:
    static constexpr const char* kFileName = "config.json";
    // The built-in defaults (config.json ships the same): every service on the local
    // reference server, which answers the game API, the init service, the share page and
    // the picture service under their own paths.
    static constexpr const char* kDefaultGameServer = "http://127.0.0.1:8642";
    static constexpr const char* kDefaultBase = kDefaultGameServer;

    static QVSettings* get();

    // Reads config.json through the resource lookup. A missing or damaged file keeps the
    // built-in defaults and writes one log line; a key that is absent or not a string keeps
    // its current value. Overridden values are never replaced. false when the file was
    // missing or damaged. The getters call it once on first use.
    bool load();
    bool isLoaded() const { return loaded_; }

    // Base addresses (scheme, host and optional port, no trailing "/").
    const std::string& getGameServer();
    const std::string& getInitService();
    const std::string& getShareService();
    const std::string& getFacebookPictureService();
    const std::string& getMakerSite();
    // Game server base followed by "/quorvix/mathapi/api/".
    std::string getApiBase();

    // Overrides win over the file, whenever it is read.
    void setGameServer(const std::string& base);
    void setInitService(const std::string& base);
    void setShareService(const std::string& base);
    void setFacebookPictureService(const std::string& base);
    void setMakerSite(const std::string& base);

    // Back to the built-in defaults, no overrides, file not read yet (tests).
    void reset();

private:
    struct Entry {
        const char* key;
        const char* fallback;
        std::string value;
        bool overridden = false;
    };
    enum Index { GameServer, InitService, ShareService, FacebookPicture, MakerSite, Count };

    QVSettings();
    const std::string& value(Index i);
    void setOverride(Index i, const std::string& base);

    Entry entries_[Count];
    bool loaded_ = false;
};

#pragma once
// The desktop's stand-in for Facebook: a sandbox social network of the players on this
// machine. Whoever logs in on the desktop (under any data directory) joins one friend graph
// kept in a small shared file, by default $XDG_DATA_HOME/quorvixquest-sandbox/social.json
// (~/.local/share/... without XDG_DATA_HOME): everyone in it is friends with everyone else,
// so two players who have logged in on one machine see each other, and both see the
// reference server's bots and a few invitees who do not have the game.
//
// An identity is a name; its id is derived from the name alone (numeric, like a Facebook
// id), so the same name gets the same id in every data directory and after the file is
// lost. The session (who is logged in under one data directory) is a file of that
// directory; logging out removes it and leaves the graph alone.
//
// The shared file is replaced atomically under a lock, so two games logging in at once both
// end up in it; a file that does not parse is moved aside and the graph starts again from
// what the players' next logins write. Nothing here touches the game: the host
// (DesktopHostServices) turns these answers into the host entries the game expects.
//
// Like Facebook, the sandbox hands the game an access token with the profile, which the
// game sends with its sign-in and the game server checks: here a token signed (HMAC-SHA256,
// Protocol/SandboxToken.h) with a secret of this machine's sandbox, kept next to the graph
// (facebook-secret, readable by its owner alone) and given to the local server that
// scripts/run-game.sh starts. Without it a game server could not tell a player who logged
// in here from anyone who knows the player's id.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SandboxSocial {
public:
    struct Person {
        std::string id;
        std::string name;
        bool operator==(const Person&) const = default;
    };
    struct Invitation {
        std::string fromId, fromName, toId, toName;
        std::int64_t time = 0;
    };
    // The friends of one player, as a Facebook host reports them.
    struct Friends {
        std::vector<Person> withGame;
        std::vector<Person> withoutGame;
    };

    static constexpr const char* kSessionFile = "sandbox-facebook-session.json";
    static constexpr const char* kDamagedSuffix = ".damaged";
    // A name is at most this many characters (the server takes 64 bytes).
    static constexpr std::size_t kMaxNameChars = 24;
    // What is kept of the graph: the most recent logins and invitations.
    static constexpr std::size_t kMaxPlayers = 5001;  // Facebook's 5,000 friends and the player
    static constexpr std::size_t kMaxInvitations = 200;
    // A shared file larger than this is not read (it is not one this host wrote).
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    // graphFile: the shared file; dataDir: the writable directory of this game (ends with
    // "/"), where the session lives.
    SandboxSocial(std::string graphFile, std::string dataDir);

    // $XDG_DATA_HOME/quorvixquest-sandbox/social.json, or under ~/.local/share; "" when
    // neither variable is set.
    static std::string defaultGraphFile();
    // The sandbox id of a name: 15 digits starting with "1000", the same for names that
    // differ only in case and in blanks around and between words.
    static std::string idForName(const std::string& name);
    // The name as it is kept: blanks trimmed and runs of blanks made one, control characters
    // dropped, at most kMaxNameChars characters. "" when nothing is left.
    static std::string cleanName(const std::string& name);

    // The reference server's seeded bots (the first six names it seeds, in its order, with the
    // ids its picture service gives accounts without a picture: "bot" and the account number,
    // accounts 1 to 6 of a fresh database).
    static const std::vector<Person>& bots();
    // Friends who do not have the game (always the same few).
    static const std::vector<Person>& invitees();

    // Everyone who has logged in on this machine, most recent login first.
    std::vector<Person> players() const;
    // Logs the name in: joins (or refreshes) it in the graph and makes it this directory's
    // session. nullopt when the name is empty once cleaned.
    std::optional<Person> login(const std::string& name, std::int64_t now);
    // This directory's session, if any (a damaged session file is none).
    std::optional<Person> session() const;
    void logout();

    // The friends of the session's player: every other player and the bots with the game,
    // the invitees without (less those who have since logged in themselves).
    Friends friendsOf(const Person& me) const;
    // The name behind an id among everyone the session can see ("" when unknown).
    std::string nameOf(const std::string& id) const;

    // A signed access token for the profile of me (its id and name), valid for an hour from
    // now; "" (logged) when the sandbox's secret can neither be read nor made.
    std::string accessToken(const Person& me, std::int64_t now) const;
    // The secret's file: facebook-secret next to the graph file ("" without a graph file).
    std::string secretFile() const;

    void recordInvitation(const Person& from, const Person& to, std::int64_t now);
    std::vector<Invitation> invitations() const;

    const std::string& graphFile() const { return graphFile_; }

private:
    struct Graph {
        std::vector<std::pair<Person, std::int64_t>> players;  // with the last login
        std::vector<Invitation> invitations;
    };
    Graph read() const;
    bool write(const Graph& g) const;
    // Runs change on the graph read under the lock, then writes it; false when it could not
    // be written.
    template <class F>
    bool update(F&& change) const;

    std::string graphFile_;
    std::string dataDir_;
};

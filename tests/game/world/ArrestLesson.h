// What a route's lesson about an arresting piece must say, read from the
// rules' own data: how far the piece walks each turn (its steps a turn in the
// state it is spawned in), that a walker standing where it steps is arrested
// (the piece's Arrest of the player's piece), and, when the walker's own move
// into the piece arrests it (the walker's Arrested of the piece), that walking
// into or shoving one arrests too. Shared by the route and the screens tests.
#pragma once

#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"

#include <string>
#include <vector>

namespace RouteTest {

struct ArrestRule {
    std::string pieceId;
    std::int32_t stepsPerTurn = 0;
    // The walker is arrested when it moves into the piece, not only when the
    // piece moves onto the walker.
    bool meetingArrests = false;
};

inline const Game::PieceStateDefinition* spawnedState(const Game::PieceDefinition& piece, const std::string& stateId) {
    auto found = piece.states.find(piece.id + ":" + stateId);
    if (found == piece.states.end())
        found = piece.states.find(stateId);
    return found == piece.states.end() ? nullptr : &found->second;
}

// The pieces of the route that arrest its walker, one rule per spawner.
inline std::vector<ArrestRule> arrestRulesOf(const Game::StoryRoute& route, const Game::PieceLibrary& pieces) {
    std::vector<const Game::PieceDefinition*> walkers;
    for (const Game::Spawner& s : route.spawners)
        if (!route.humanPlayerIds.empty() && s.playerId == route.humanPlayerIds.front())
            walkers.push_back(&pieces.getPiece(s.pieceId));
    std::vector<ArrestRule> rules;
    for (const Game::Spawner& s : route.spawners) {
        const Game::PieceDefinition& piece = pieces.getPiece(s.pieceId);
        bool arrests = false;
        for (const auto& [stateId, state] : piece.states) {
            auto withPlayer = state.interactions.find(Game::PieceType::Player);
            arrests |= withPlayer != state.interactions.end() && withPlayer->second == Game::InteractionKind::Arrest;
        }
        if (!arrests)
            continue;
        ArrestRule rule;
        rule.pieceId = piece.id;
        if (const Game::PieceStateDefinition* state = spawnedState(piece, s.stateId))
            rule.stepsPerTurn = state->StepsPerTurn;
        for (const Game::PieceDefinition* walker : walkers)
            for (const auto& [stateId, state] : walker->states) {
                auto withPiece = state.interactions.find(piece.type);
                rule.meetingArrests |=
                    withPiece != state.interactions.end() && withPiece->second == Game::InteractionKind::Arrested;
            }
        rules.push_back(rule);
    }
    return rules;
}

// What of the rule a lesson's text leaves unsaid, or says in words a player
// does not use; empty when it says it all.
inline std::vector<std::string> whatTheLessonMisses(const std::string& lesson, const ArrestRule& rule) {
    static const char* const counts[] = {"no steps", "one step", "two steps", "three steps", "four steps"};
    std::vector<std::string> missing;
    auto needs = [&](const std::string& words, const std::string& why) {
        if (lesson.find(words) == std::string::npos)
            missing.push_back("\"" + words + "\" (" + why + ")");
    };
    if (rule.stepsPerTurn >= 0 && rule.stepsPerTurn < 5)
        needs(std::string(counts[rule.stepsPerTurn]) + " a turn", "how far the " + rule.pieceId + " walks a turn");
    else
        missing.push_back("a count of steps the lesson cannot name");
    needs("arrested", "what happens to the walker");
    needs("where those steps go", "who is arrested: a walker standing where the piece steps");
    if (rule.meetingArrests) {
        const bool walkInto = lesson.find("walk into") != std::string::npos ||
                              lesson.find("walking into") != std::string::npos;
        if (!walkInto)
            missing.push_back("\"walk into\" or \"walking into\" (moving into the piece arrests too)");
        needs("shove", "the move into the piece is a shove");
    }
    for (const char* codeWord : {"cell", "tile", "hex", "_"})
        if (lesson.find(codeWord) != std::string::npos)
            missing.push_back(std::string("no \"") + codeWord + "\" (a word of the program, not the player's)");
    return missing;
}

} // namespace RouteTest

#pragma once
// One quiz question: its text, four answers, the correct answer and an optional picture.
// A plain value, copied member by member. The game state manager holds the 15 of the
// single-player level in play; a multiplayer challenge holds its own.

#include <string>

struct Questions {
    std::string question;
    std::string answerA;
    std::string answerB;
    std::string answerC;
    std::string answerD;
    std::string correctAnswer;  // compared byte for byte with the chosen answer
    std::string imagePath;      // file under "Geometry Images/"; empty without a picture
};

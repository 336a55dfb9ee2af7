#pragma once
// The player's coin balance as the rules that earn and spend coins see it (the quiz round):
// the manager implements it, tests may give a plain account.

class CoinAccount {
public:
    // Adds amount; saturates at INT_MAX, ignores a negative amount.
    virtual void creditCoins(int amount) = 0;
    // Takes amount when the balance holds it (true); otherwise changes nothing.
    virtual bool spendCoins(int amount) = 0;

protected:
    ~CoinAccount() = default;
};

#pragma once
// Realistic demo families for a register: the generator that `pelvor-admin
// demo` and the benchmarks use.
#include <QDate>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace pelvor::demo {

struct DemoPerson {
    QString name;       // "ИМЕ ПРЕЗИМЕ ФАМИЛИЯ", upper case as clerks type it
    QString egn;        // personal number; "0000000000" for an expected child
    int personType = 0; // 0 holder, 1 husband, 2 wife, 3 child, 4 other, 5 expected child
    int socGroup = 0;   // code into NOM SOCGRUPA; 3 = disabled
    int invProc = -1;   // disability percentage, -1 when none
    QString invDate;    // "dd.mm.yyyy", lifelong decisions 3000 years ahead; empty when none
    QString telkNum;
};

struct DemoFamily {
    int regNum = 0;
    QDate regDate;
    QString address;    // "гр. ..., ул. ... № ..., вх. ..., ет. ..., ап. ..."
    QString city;
    QString street;
    QString streetNumber;
    QString entrance;   // may be empty
    QString floor;      // may be empty
    QString apartment;  // may be empty
    QDate addressDate;
    int status = 0;
    int grupa = 0;
    QDate grupaDate;
    int alonePar = 1;   // 1 no, 2 yes
    QString lastDeclId; // empty when none
    QDate lastDeclDate;
    int yearsNoDecl = 0;
    std::vector<DemoPerson> members; // the holder first
};

// Generates `count` families with registration numbers from `firstRegNum`,
// deterministically from `seed`, handing each to `sink` as it is made.
// Holders and spouses are adults on the registration date. No two people
// share a personal number (the expected child's "0000000000" aside), nor
// does anyone hold one of `takenNumbers`.
void generateFamilies(int count, int firstRegNum, unsigned seed, const QSet<QString>& takenNumbers,
                      const std::function<void(const DemoFamily&)>& sink);

} // namespace pelvor::demo

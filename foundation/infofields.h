// Ten user-defined info fields of documents and articles, their order and captions.
#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Ten user-defined info fields of documents and articles.
class TInfoFields {
public:
    static constexpr int Count = 10;
    explicit TInfoFields(std::uint8_t flag = 0) : Flag(flag) {}

    // "INFO1" to "INFO10".
    static void GetDefaultNames(std::array<QString, Count>& names);
    QString GetFieldName(int index) const;
    void SetFieldName(int index, const QString& name);
    void AssignFrom(const TInfoFields& other) { names_ = other.names_; }
    void Clear() { names_.fill(QString()); }

    std::uint8_t Flag = 0;

private:
    std::array<QString, Count> names_;
};

// The configured order, names and captions of the info fields.
struct TUserFieldsOrder {
    std::array<QString, 10> Names;
    std::array<QString, 10> Captions;
    std::array<std::uint8_t, 10> Modes{};
    std::array<std::uint8_t, 10> Flags{};
    std::array<QPoint, 10> Positions{};
    std::array<std::array<bool, 10>, 14> Matrix{};
    std::array<std::int32_t, 10> Numbers{};
};

TUserFieldsOrder& UserFieldsOrder();
// Back to the start values: default names, empty captions, modes 1 for the first
// five fields, matrix all true, numbers -1.
void ResetUserFieldsOrder();
// Fills the order from the lines of settings row 1512: lines 4 to 13 "Name=Caption",
// the value "TUserCaptionOrders.Direct", lines 61 to 74 the matrix.
void LoadUserFieldsOrder(const QStringList& lines);

// The captions of the five free fields ("Freifeld1" to "Freifeld5").
std::array<QString, 5>& FreeFieldCaptions();
void ResetFreeFieldCaptions();
// Lines 31 to 35 of settings row 1512, each when not empty.
void LoadFreeFieldCaptions(const QStringList& lines);

#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class TDataGrid;
class TDataGridModel;

// The lines of the selected part list in the manager window: a header, the line
// grid (read-only while browsing), the print options and the net total.
class TPartListPane : public QWidget {
    Q_OBJECT
public:
    explicit TPartListPane(QWidget* parent = nullptr);
    ~TPartListPane() override;

    TDataGridModel& Model() { return *model_; }
    TDataGrid* Grid() const { return grid_; }
    void SetHeader(const QString& html);
    QString Header() const;
    void SetTotalCaption(const QString& caption);
    void SetEditable(bool on);
    bool Editable() const { return editable_; }
    // Header flags of the text: 1 "Drucken", 2 "Preise drucken".
    std::uint8_t PrintFlags() const;
    void SetPrintFlags(std::uint8_t flags);
    // Line amounts and the net total shown again.
    void Recalculate();
    // The cells of every line, to tell whether they changed.
    QString Snapshot() const;
    // The line grid's column layout ("PS.COL"): false when the file is missing or unreadable.
    bool LoadLayout(const QString& fileName);
    void SaveLayout(const QString& fileName);

    QLabel* HL;
    QLabel* PS_WW;
    QLabel* PS_RB_VALUE;
    QCheckBox* PrintList;
    QCheckBox* PrintPrices;

private:
    std::unique_ptr<TDataGridModel> model_;
    TDataGrid* grid_;
    bool editable_ = false;
};

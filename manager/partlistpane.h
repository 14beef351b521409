// The part-list editor embedded in the main window, read-only while browsing.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class TDataGrid;
class TDataGridModel;
class TFPartListController;
namespace db { class DbConnection; }

// The part-list editor embedded in the manager window: the lines of the selected
// list with the editor's toolbar; read-only while browsing.
class TPartListPane : public QWidget {
    Q_OBJECT
public:
    explicit TPartListPane(QWidget* parent = nullptr);
    ~TPartListPane() override;

    // Hands the editor the connection, shows it and runs its start; `ready` runs at its end.
    void Start(db::DbConnection* connection, const std::function<void()>& ready);
    TFPartListController* Controller() const { return editor_; }
    TDataGridModel& Model();
    TDataGrid* Grid() const;
    void SetHeader(const QString& html);
    QString Header() const { return header_; }
    void SetTotalCaption(const QString& caption);
    void SetEditable(bool on);
    bool Editable() const { return editable_; }
    // Header flags of the text: 1 "Drucken", 2 "Preise drucken".
    std::uint8_t PrintFlags() const;
    void SetPrintFlags(std::uint8_t flags);
    // Line amounts and the total shown again.
    void Recalculate();
    // The cells of every line and the print options, to tell whether the list changed.
    QString Snapshot() const;
    // The line grid's column layout ("PS.COL"): false when the file is missing or unreadable.
    bool LoadLayout(const QString& fileName);
    void SaveLayout(const QString& fileName);

    QLabel* PS_RB_VALUE;

private:
    TFPartListController* editor_;
    QString header_;
    bool editable_ = false;
};

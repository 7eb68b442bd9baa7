#include "flags/FlagsEditorLauncher.h"

#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "flags/frmFlags.h"
#include "util/Guard.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QSqlError>

std::unique_ptr<frmFlags> MakeFlagsEditor(AgentsTableModel& model, int row, int column,
                                          const QString& applicationTitle, QWidget* parent)
{
    const QModelIndex cell = model.index(row, column);
    const QString code = model.StoredCode(row);
    const QVariant value = model.data(cell, Qt::EditRole);
    const QString text = value.isNull() ? QString() : value.toString();

    auto save = [model = QPointer<AgentsTableModel>(&model), code, pending = QPersistentModelIndex(cell),
                 column](const QString& flags) -> QString {
        if (!model)
            return QStringLiteral("l'elenco degli agenti non è più aperto");
        const int target = code.isNull() ? (pending.isValid() ? pending.row() : -1) : model->RowOfAgent(code);
        if (target < 0)
            return QStringLiteral("l'agente %1 non è più nell'elenco").arg(code);
        if (!model->setData(model->index(target, column), flags) || !model->submit())
            return model->lastError().text();
        return {};
    };
    return std::make_unique<frmFlags>(text, std::move(save), applicationTitle, parent);
}

void ConnectFlagsEditor(DBGrid1& grid, std::function<void(int column)> setFlagsColumn,
                        QString applicationTitle, std::function<void(const QString&)> log)
{
    QObject::connect(
        &grid, &DBGrid1::flagsButtonPressed, &grid,
        [grid = QPointer<DBGrid1>(&grid), setFlagsColumn = std::move(setFlagsColumn),
         applicationTitle = std::move(applicationTitle), log = std::move(log)](int row, int column) {
            try {
                if (!grid || !grid->AgentsModel())
                    return;
                if (setFlagsColumn)
                    setFlagsColumn(column);
                auto editor =
                    MakeFlagsEditor(*grid->AgentsModel(), row, column, applicationTitle, grid->window());
                editor->exec();
            } catch (...) {
                const QString reason = FailureReason(std::current_exception());
                if (log)
                    log(QStringLiteral("Editor dei flags: ") +
                        (reason.isEmpty() ? QStringLiteral("errore sconosciuto") : reason));
            }
        });
}

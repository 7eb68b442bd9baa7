#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

// A failure a class reports to its caller: a number (object-error base plus a small code),
// the procedure that raised or passed it on, and a description for the operator.
class ObjectError final : public std::runtime_error
{
public:
    static constexpr std::int32_t ObjectErrorBase = static_cast<std::int32_t>(0x80040000u);

    ObjectError(std::int32_t number, QString source, QString description)
        : std::runtime_error(description.toStdString()), m_number(number), m_source(std::move(source)),
          m_description(std::move(description))
    {
    }

    std::int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }

private:
    std::int32_t m_number;
    QString m_source;
    QString m_description;
};

#include "PassOnError.h"

#include "util/ObjectError.h"

#include <new>

void PassOnError(const QString& source)
{
    try {
        throw;
    } catch (const ObjectError& error) {
        throw ObjectError(error.number(), source, error.description());
    } catch (const std::bad_alloc&) {
        throw ObjectError(7, source, QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        throw ObjectError(51, source, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        throw ObjectError(51, source, QStringLiteral("Internal error"));
    }
}

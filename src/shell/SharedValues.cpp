/*
 * Holds the one definition of each string the header declares extern.
 */
#include "SharedValues.h"

QString UserRole;
QString CurrentPlate;

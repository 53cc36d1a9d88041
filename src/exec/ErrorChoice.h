#pragma once

// What the operator decided in the error dialog.
enum class ErrorChoice
{
    Stop,   // OK: end the batch, the row stays ticked
    Ignore, // go on with the next row
    Closed, // the dialog was closed without a button: end the batch, the tick untouched
};

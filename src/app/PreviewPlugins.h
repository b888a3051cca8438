#pragma once

// The preview shows PDFs through the PDF viewer's page view and archives
// through the zip engine; the components do not know each other, so the
// application plugs them in at start.
void plugViewersIntoPreview();
void unplugViewersFromPreview();

import { describe, expect, it } from "vitest";
import { aConvertirPourPdf, formatImage } from "./format-image";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk";
const JPEG = "/9j/4AAQSkZJRgABAQAAAQABAAD";
const WEBP = "UklGRiQAAABXRUJQVlA4IBgAAAAwAQCdASoBAAEAAwA0JaQAA3AA/vuUAAA=";

describe("image format for the PDF library", () => {
  it.each([
    [`data:image/png;base64,${PNG}`, "png", false],
    [`data:image/jpeg;base64,${JPEG}`, "jpeg", false],
    [`data:image/webp;base64,${WEBP}`, "autre", true],
    // The bytes decide, not the declared type.
    [`data:image/png;base64,${WEBP}`, "autre", true],
    [`data:application/octet-stream;base64,${JPEG}`, "jpeg", false],
    [`data:image/png;base64,\n${PNG}`, "png", false],
    ["data:image/svg+xml;utf8,<svg/>", "autre", true],
    ["data:image/gif;base64,R0lGODlhAQABAAAAACw=", "autre", true],
    ["", "autre", true],
  ])("%s → %s", (dataUrl, format, convertir) => {
    expect(formatImage(dataUrl)).toBe(format);
    expect(aConvertirPourPdf(dataUrl)).toBe(convertir);
  });
});

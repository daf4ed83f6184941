import liens from "./liens-externes.json";

/**
 * WhatsApp click-to-chat prefix. The native host compiles the same JSON file into its check,
 * so the links built here are exactly the ones it agrees to open.
 */
export const PREFIXE_WHATSAPP: string = liens.prefixeWhatsApp;

/** Link to write `message` to `telephone`: digits only in the path, the text percent-encoded. */
export function lienWhatsApp(telephone: string, message: string): string {
  return `${PREFIXE_WHATSAPP}${telephone.replace(/\D/g, "")}?text=${encodeURIComponent(message)}`;
}

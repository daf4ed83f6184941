/** Fixed identity of the application, read by every feature. */
export const IDENTITE = {
  nom: "MAVEKO Ovelune Pro",
  finalite:
    "Suivez 100 % hors ligne votre grossesse mois par mois : consultations prénatales (CPN), examens & échographies, vaccins & alertes prénatales, valise maternité et budget accouchement.",
  identifiantPaquet: "com.maveko.ovelune",
  prefixeHwid: "OVL",
  version: "1.0.1",
} as const;

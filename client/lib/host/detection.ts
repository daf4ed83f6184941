import type { ArgumentsDe, NomCommande, ResultatDe } from "./commandes";

/** Name of the global object through which the desktop host exposes its commands. */
export const NOM_PONT_BUREAU = "__MAVEKO_HOTE__";

/** The desktop bridge: resolves with the command's text result (or nothing), rejects with its error text. */
export interface PontBureau {
  invoke(nom: string, args: Record<string, unknown>): Promise<unknown>;
}

/** The mobile shell's plug-in; each function takes one object argument. */
export interface PluginMobile {
  saveFile(options: Record<string, unknown>): Promise<unknown>;
  getAndroidId(options?: Record<string, unknown>): Promise<{ id?: string } | undefined>;
  printPdf(options: Record<string, unknown>): Promise<unknown>;
  shareFile(options: Record<string, unknown>): Promise<unknown>;
  renderPdfPages(options: Record<string, unknown>): Promise<unknown>;
  openWhatsApp(options: Record<string, unknown>): Promise<unknown>;
  startWifiServer(options: { port: number; snapshotJson: string }): Promise<{ json: string }>;
  stopWifiServer(options?: Record<string, unknown>): Promise<unknown>;
  wifiServerStatus(options?: Record<string, unknown>): Promise<{ json: string }>;
  updateWifiSnapshot(options: { snapshotJson: string }): Promise<{ json: string }>;
  pullWifiMutations(options?: Record<string, unknown>): Promise<{ json: string }>;
  /** Absent from mobile shells older than confirmations. */
  confirmWifiMutations?(options: { opUuids: string[] }): Promise<{ json: string }>;
  revokeWifiSession(options: { token: string }): Promise<unknown>;
}

export type Hote =
  { genre: "bureau"; pont: PontBureau } | { genre: "mobile"; plugin: PluginMobile } | { genre: "navigateur" };

type Fenetre = Record<string, unknown>;

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === "object" && valeur !== null;
}

function pontBureau(fenetre: Fenetre): PontBureau | null {
  const pont = fenetre[NOM_PONT_BUREAU];
  return estObjet(pont) && typeof pont.invoke === "function" ? (pont as unknown as PontBureau) : null;
}

/** The mobile shell tells it is native through its own global; the plug-in must be registered too. */
function pluginMobile(fenetre: Fenetre): PluginMobile | null {
  const coque = fenetre.MavekoMobileShell;
  const natif =
    estObjet(coque) && typeof coque.isNativePlatform === "function" && coque.isNativePlatform() === true;
  const plugin = fenetre.MavekoNative;
  return natif && estObjet(plugin) ? (plugin as unknown as PluginMobile) : null;
}

/** Which host the page runs in; the desktop bridge always wins over the mobile plug-in. */
export function detecterHote(fenetre: Fenetre = globalThis as unknown as Fenetre): Hote {
  const pont = pontBureau(fenetre);
  if (pont) return { genre: "bureau", pont };
  const plugin = pluginMobile(fenetre);
  if (plugin) return { genre: "mobile", plugin };
  return { genre: "navigateur" };
}

export function hoteDisponible(hote: Hote): boolean {
  return hote.genre !== "navigateur";
}

/** A host command's failure: its message is the host's error text, its cause what the bridge rejected with. */
export class ErreurHote extends Error {
  constructor(
    readonly commande: NomCommande,
    cause: unknown,
  ) {
    super(cause instanceof Error ? cause.message : String(cause), { cause });
    this.name = "ErreurHote";
  }
}

/** Calls a desktop host command; a rejection is an `ErreurHote` carrying the host's error text. */
export async function invoquer<K extends NomCommande>(
  pont: PontBureau,
  nom: K,
  args: ArgumentsDe<K>,
): Promise<ResultatDe<K>> {
  try {
    return (await pont.invoke(nom, args as Record<string, unknown>)) as ResultatDe<K>;
  } catch (erreur) {
    throw new ErreurHote(nom, erreur);
  }
}

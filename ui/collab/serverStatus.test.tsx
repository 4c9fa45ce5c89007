// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/preact';
import { defaultStatus, parsePull, parseStatus } from './serverStatus';
import { ServerCard } from './OwnerCards';
import { JoinHeading } from './JoinForms';

afterEach(cleanup);

const DISK = "Enregistrement impossible sur le disque de cet ordinateur (Aucun espace disponible sur le périphérique) : les modifications envoyées par les téléphones sont refusées jusqu'à ce que de la place soit libérée.";

describe("the disk's trouble in the host's documents", () => {
  it.each([
    ['a status that reports it', JSON.stringify({ actif: true, erreur_disque: DISK }), DISK],
    ['a status without it', JSON.stringify({ actif: true }), ''],
    ['a value of another type', JSON.stringify({ actif: true, erreur_disque: 7 }), ''],
    ['no document', null, ''],
  ])('%s', (_label, text, shown) => {
    expect(parseStatus(text).erreur_disque).toBe(shown);
    if (text) expect(parsePull(text).erreur_disque).toBe(shown);
  });
});

describe('server card', () => {
  it.each([
    ['running', true],
    ['stopped', false],
  ])('shows the disk trouble while %s, and nothing when there is none', (_label, actif) => {
    const card = (erreur_disque: string) => (
      <ServerCard status={{ ...defaultStatus(), actif, url_base: 'http://192.168.1.20:47820', erreur_disque }} onToggle={() => undefined} onRevoke={() => undefined} busy={false}>
        {null}
      </ServerCard>
    );
    const { queryByTestId, rerender } = render(card(DISK));
    expect(queryByTestId('erreur-disque-wifi')?.textContent).toBe(DISK);
    expect(queryByTestId('erreur-disque-wifi')?.getAttribute('role')).toBe('alert');
    rerender(card(''));
    expect(queryByTestId('erreur-disque-wifi')).toBeNull();
  });
});

describe('join screen heading', () => {
  it.each(['invite', 'login'] as const)('tells that the team Wi-Fi is not encrypted (%s tab)', (tab) => {
    const { getByTestId } = render(<JoinHeading tab={tab} onTab={() => undefined} />);
    expect(getByTestId('avertissement-wifi-non-chiffre').textContent).toBe(
      "Le Wi-Fi de l'équipe n'est pas chiffré par ORVELA Norvane : n'utilisez ce partage que sur le réseau de l'hôtel.",
    );
  });
});
